#pragma once
// Writing records as delimited text: one line per record, the chosen columns
// in the chosen order, optionally a line of labels first. The file is UTF-8
// with CR LF after every line and appears only whole: a failure or a cancel
// leaves no file (and an older file of that name as it was).
//
// A value is written between quotes, its quotes doubled (RFC 4180), when it
// holds the delimiter, a quote, a "%" or the line-break text; such a value
// keeps its line breaks inside the quotes and is read back literally. Any
// other value with line breaks has each CR LF, lone CR or lone LF replaced
// by the line-break text when asked (the import turns "%" back into line
// breaks), else is quoted too.

#include <QChar>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "data/JobProgress.h"

namespace vesk {

class TDataSet;

struct TextExportOptions {
  QStringList columns;  // field names in output order; a name may come twice
  QStringList labels;   // the header line's texts
  bool withHeader = false;
  QChar delimiter = u'\t';
  bool replaceLineBreaks = false;
  QString lineBreakText = QStringLiteral("%");
};

// The program's own exchange layout: the 47 stored address columns from
// ZIndex to Comment, TAB-delimited, line breaks as "%", no header.
[[nodiscard]] const QStringList& QuexColumns();
[[nodiscard]] TextExportOptions QuexExportOptions();

// The fields the export offers, as labels: the texts of messages 78 to 125,
// then the display names of the custom fields that are named.
[[nodiscard]] QStringList ExportFieldLabels(const std::function<QString(int)>& getMessageText,
                                            const std::array<QString, 4>& customNames);
// How many of those labels the "displayable" choice takes (messages 78 to 115).
inline constexpr int kVisibleFieldCount = 38;

// One value as it goes into the file.
[[nodiscard]] QString ExportValue(const QString& value, const TextExportOptions& options);
// The line of one record (no line end).
[[nodiscard]] QString ExportLine(const QStringList& values, const TextExportOptions& options);

// Writes every record of `rows` from its first to its last to `path`;
// returns the number of records written. Raises std::runtime_error naming
// the file when it cannot be written, JobCancelled on a stop.
qint64 ExportText(TDataSet& rows, const TextExportOptions& options, const QString& path,
                  const JobProgress& progress = {});

}  // namespace vesk
