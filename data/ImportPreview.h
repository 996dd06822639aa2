#pragma once
// What an import would store, shown to the user before anything is written:
// the first records exactly as they would reach the address table, how many
// the whole input holds, and every problem found while reading it.

#include <QList>
#include <QStringList>

namespace vesk {

struct ImportPreview {
  // How many records the preview shows at most.
  static constexpr qsizetype kShownRecords = 20;

  // Names of the address table's columns, in the order of each record's values.
  QStringList columns;
  // The first records (at most kShownRecords), one value per column.
  QList<QStringList> records;
  // Records the whole input holds.
  qsizetype recordCount = 0;
  // One line per problem, naming where it is: "line 12, column Birthday: 31/02/1980 — …".
  QStringList problems;
};

}  // namespace vesk
