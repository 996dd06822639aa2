#pragma once
// A table's index file holds nothing but what its records give: when one of
// the data folder's tables has lost it, or its header no longer reads, it is
// made anew from the table's shipped schema before the table opens, so that
// the table opens with its indexes.

#include <QString>
#include <QStringList>

#include "data/Installation.h"

namespace vesk {

// Repairs each table of `dataFolder` whose index file is missing or has an
// unreadable header and that a shipped schema describes: GAddress and GRequest by name, the
// lookup tables by name less their language letter (GCatsF is GCats).
// Returns the names of the tables repaired; a failed repair raises the
// engine's error.
QStringList RestoreLostIndexFiles(const QString& dataFolder, const TSchemaSource& schemas,
                                  TVdbSession& session = TVdbSession::Default());

}  // namespace vesk
