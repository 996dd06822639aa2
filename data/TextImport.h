#pragma once
// Reading delimited text into the address table. Every record is converted
// to the values it will store before anything is written; a record with a
// value its column cannot take makes a problem naming the line, the field
// position and the value, and an import with problems writes nothing. The
// records are then stored in a new version of the address table built
// beside it (empty in replace mode, a copy of it in add mode) that takes the
// table's place in one journalled step: a failure or a cancel leaves the
// table as it was.
//
// Per record, as the program always read its files: fields assigned to
// Comment, Address or BAddress add lines to the column, an unquoted "%"
// standing for a line break; other fields set their column; the texts of
// "yes" and "no" set boolean columns. MAddress and MBAddress follow Address
// and BAddress, never the file. Columns left empty take the defaults of a
// new address, Category the default import category.

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/DatMod.h"
#include "data/DelimitedText.h"
#include "data/ImportPreview.h"
#include "data/JobProgress.h"
#include "engine/components/Field.h"

namespace vesk {

struct TextImportPlan {
  QStringList assignment;  // per field position: a column, a KnownHeaders marker or "-"
  QChar delimiter = u'\t';
  bool replace = false;
  bool skipFirstRecord = false;  // a recognised header line
  QString defaultCategory;
  QString yesText = QStringLiteral("true");  // program messages 62 and 63
  QString noText = QStringLiteral("false");
  NewRecordValues defaults;
};

struct ImportProblem {
  qsizetype line = 0;    // from 1
  qsizetype column = 0;  // field position in the line, from 1
  QString field;         // the address column
  QString value;
  QString reason;  // "not a date", ...
  // line 3, column 2 (Appointment): "1977-02-31" not a date
  [[nodiscard]] QString Text() const;
};

struct ImportedRecord {
  qsizetype line = 0;
  std::vector<std::pair<std::string, FieldValue>> values;  // column, value as stored
};

struct PreparedImport {
  std::vector<ImportedRecord> records;
  QList<ImportProblem> problems;
  qsizetype linesRead = 0;
};

// The records of a file, decoded (`encoding` empty: detected).
struct TextFileContent {
  TextEncoding encoding = TextEncoding::Utf8;
  QString text;
};
// Raises std::runtime_error naming the file when it cannot be read.
[[nodiscard]] TextFileContent ReadTextFile(const QString& path, const std::optional<TextEncoding>& encoding = {});

// The field count of every line, as "FieldCnt.txt" lists them ("0 > 3"),
// with the smallest and largest.
struct FieldCountReport {
  int smallest = 0;
  int largest = 0;
  QStringList lines;
  [[nodiscard]] bool Uneven() const { return smallest != largest; }
};
[[nodiscard]] FieldCountReport CountFields(const QList<TextRecord>& records);
// Writes the report's lines (CR LF) to `path`.
void WriteFieldCounts(const FieldCountReport& report, const QString& path);

// The assignment of the program's own exchange layout: the table's stored
// columns in order, ZIndex left out.
[[nodiscard]] QStringList QuexAssignment(const TFieldDefs& tableFields);

// Converts every record; `tableFields` are the address table's.
[[nodiscard]] PreparedImport PrepareImport(const QList<TextRecord>& records, const TextImportPlan& plan,
                                           const TFieldDefs& tableFields);

// What the import would store, for the preview: the columns it fills in
// the table's order, the first records as stored, the count, the problems.
[[nodiscard]] ImportPreview PreviewOf(const PreparedImport& prepared, const TFieldDefs& tableFields);

// The field definitions of the address table of `dataFolder`.
[[nodiscard]] TFieldDefs AddressFields(const QString& dataFolder);

// Stores the prepared records in the address table of `dataFolder` (which
// nobody else may have open); returns how many. Raises on failure and
// JobCancelled on a stop, the table being unchanged then.
qint64 WriteImport(const QString& dataFolder, const PreparedImport& prepared, const TextImportPlan& plan,
                   const JobProgress& progress = {});

}  // namespace vesk
