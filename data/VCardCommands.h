#pragma once
// The card commands of the command line, run without a display:
//
//   vcard-export (--dir D | --file F) [--where COND]
//       one card per record into folder D, or every card into file F; COND
//       is a filter condition of the address table ("City = 'Lyon'").
//   vcard-import FILE... [--category C] [--existing import|skip|stop] [--preview N]
//       the cards of the files as new records in category C (by default the
//       import category of the settings). A card whose last name a record
//       has already is imported anyway, skipped, or stops the import (the
//       default). --preview prints the first N records as they would be
//       stored, the count and the problems, and changes nothing.
//
// `args` are the words after the command word. Each returns the exit code:
// 0 done, 1 failed (what and where on `err`; the address table unchanged),
// 2 usage. `datMod` must be connected to the data folder.

#include <QString>
#include <QStringList>
#include <QTextStream>

#include "data/DatMod.h"

namespace vesk {

struct CardCommandSettings {
  bool lastNameFirst = false;  // card file names "LName FName" (the Magyar language)
  QString importCategory;      // [Database] importcat
};

int RunVCardExport(const QStringList& args, TDatMod& datMod, const CardCommandSettings& settings, QTextStream& out,
                   QTextStream& err);
int RunVCardImport(const QStringList& args, TDatMod& datMod, const CardCommandSettings& settings, QTextStream& out,
                   QTextStream& err);

}  // namespace vesk
