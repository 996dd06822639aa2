#pragma once
// The commands of delimited text exchange.
//
//   export-text FILE [--fields COL,...|all|visible | --quex]
//               [--delimiter tab|comma|semicolon] [--header] [--where COND]
//   import-text FILE [--map N=COL,... | --quex] [--delimiter tab|comma|semicolon]
//               [--encoding utf-8|utf-16|windows-1252] [--replace] [--category C]
//               [--preview N]

#include "data/Commands.h"

namespace vesk {

int RunExportText(CommandRun& run);
int RunImportText(CommandRun& run);

}  // namespace vesk
