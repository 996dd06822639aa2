#pragma once
// A table's index file holds nothing but what its records give: when one of
// the data folder's tables has lost it, it is made anew from the table's
// shipped schema before the table opens, so that the table does not open
// without its indexes.

#include <QString>
#include <QStringList>

#include "data/Installation.h"

namespace vesk {

// Repairs each table of `dataFolder` whose data file has no index file beside
// it and that a shipped schema describes: GAddress and GRequest by name, the
// lookup tables by name less their language letter (GCatsF is GCats).
// Returns the names of the tables repaired; a failed repair raises the
// engine's error.
QStringList RestoreLostIndexFiles(const QString& dataFolder, const TSchemaSource& schemas,
                                  TVdbSession& session = TVdbSession::Default());

}  // namespace vesk
