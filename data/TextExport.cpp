/*
 * Converts dataset rows into delimited text and writes them to a file. ExportText looks up the
 * chosen columns once, walks the rows from first to last and turns each value into text with
 * ExchangeText. It then builds each line with ExportLine, which runs every value through
 * ExportValue's quoting and line-break rules. Writing goes through a QSaveFile, so the target is
 * replaced only on commit, and any exception, including one raised while reporting progress,
 * discards the partial output.
 */
#include "data/TextExport.h"

#include <QSaveFile>
#include <stdexcept>
#include <vector>

#include "data/ColumnOfLabel.h"
#include "data/ExchangeValues.h"
#include "engine/components/DataSet.h"

namespace vesk {
namespace {

// Progress goes out after every 512th record and once more at the end, so an export of fewer rows
// reports only once.
constexpr qint64 kProgressEvery = 512;

bool HasLineBreak(const QString& value) { return value.contains(u'\r') || value.contains(u'\n'); }

// Doubles each quote, then wraps the whole value in quotes, e.g. a"b becomes "a""b".
QString Quoted(const QString& value) {
  QString text = value;
  text.replace(u'"', QStringLiteral("\"\""));
  return u'"' + text + u'"';
}

// A CR LF pair counts as one break, so a CR LF b LF c with replacement % gives a%b%c; an empty
// replacement simply drops the breaks.
QString ReplaceLineBreaks(const QString& value, const QString& replacement) {
  QString text;
  text.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == u'\r') {
      if (i + 1 < value.size() && value[i + 1] == u'\n') ++i;
      text += replacement;
    } else if (c == u'\n') {
      text += replacement;
    } else {
      text += c;
    }
  }
  return text;
}

[[noreturn]] void ThrowWriteError(const QString& path, const QSaveFile& file) {
  throw std::runtime_error((path + QStringLiteral(": ") + file.errorString()).toStdString());
}

}  // namespace

// Built on the first call and shared afterwards; every caller gets a reference to the same list.
const QStringList& QuexColumns() {
  static const QStringList columns{
      "ZIndex",     "LName",     "FName",       "Company",       "Title",         "FullTitle",  "City",
      "State",      "Zip",       "Country",     "Email1",        "Email2",        "HPhone",     "MPhone",
      "Fax",        "URL",       "Function",    "Role",          "BCity",         "BState",     "BZip",
      "BCountry",   "WEmail",    "WPhone",      "WFax",          "BURL",          "AppNote",    "CreationDate",
      "Category",   "Appointment", "Days",      "Marked",        "OpCivil",       "OpState",    "OpCountry",
      "OpFirstLast", "OpCityZip", "OpCompName", "OpOnePhone",    "AddressIsHome", "IsBirthday", "Delete",
      "Address",    "MAddress",  "BAddress",    "MBAddress",     "Comment"};
  return columns;
}

TextExportOptions QuexExportOptions() {
  TextExportOptions options;
  options.columns = QuexColumns();
  options.delimiter = u'\t';
  options.replaceLineBreaks = true;
  options.lineBreakText = QStringLiteral("%");
  return options;
}

// Empty custom names are skipped, so only named custom fields add labels after the message texts.
QStringList ExportFieldLabels(const std::function<QString(int)>& getMessageText,
                              const std::array<QString, 4>& customNames) {
  QStringList labels;
  for (const FieldLabel& entry : kFieldLabels) labels.append(getMessageText(entry.message));
  for (const QString& name : customNames)
    if (!name.isEmpty()) labels.append(name);
  return labels;
}

QString ExportValue(const QString& value, const TextExportOptions& options) {
  // A value holding the delimiter, a quote, a % or the break text must be quoted, because once its
  // breaks became % an existing % could not be told apart on import. With TAB as delimiter, 50%
  // off is written quoted.
  const bool literal = value.contains(options.delimiter) || value.contains(u'"') || value.contains(u'%') ||
                       (!options.lineBreakText.isEmpty() && value.contains(options.lineBreakText));
  if (literal) return Quoted(value);
  if (!HasLineBreak(value)) return value;
  if (options.replaceLineBreaks) return ReplaceLineBreaks(value, options.lineBreakText);
  return Quoted(value);
}

QString ExportLine(const QStringList& values, const TextExportOptions& options) {
  QString line;
  for (qsizetype i = 0; i < values.size(); ++i) {
    if (i > 0) line += options.delimiter;
    line += ExportValue(values[i], options);
  }
  return line;
}

qint64 ExportText(TDataSet& rows, const TextExportOptions& options, const QString& path, const JobProgress& progress) {
  QSaveFile file(path);
  // The error text starts with the path, as every write error from this file does.
  if (!file.open(QIODevice::WriteOnly)) ThrowWriteError(path, file);
  const auto write = [&](const QString& line) {
    // Each line is encoded as UTF-8 and ends with CR LF; a short write is treated as a failure.
    const QByteArray bytes = line.toUtf8() + "\r\n";
    if (file.write(bytes) != bytes.size()) ThrowWriteError(path, file);
  };
  try {
    if (options.withHeader) write(ExportLine(options.labels, options));
    std::vector<TField*> fields;
    // Lookups happen before the row loop, in column order; a name listed twice yields two pointers
    // to the same field.
    for (const QString& column : options.columns) fields.push_back(&rows.FieldByName(column.toStdString()));
    const qint64 total = rows.RecordCount();
    qint64 written = 0;
    QStringList values;
    for (rows.First(); !rows.Eof(); rows.Next()) {
      values.clear();
      for (const TField* field : fields) values.append(ExchangeText(field->AsVariant()));
      write(ExportLine(values, options));
      if (++written % kProgressEvery == 0) ReportProgress(progress, written, total);
    }
    ReportProgress(progress, written, total);
    if (!file.commit()) ThrowWriteError(path, file);
    return written;
  } catch (...) {
    // Drops the temporary file so the previous file of that name stays as it was, then rethrows
    // the same exception.
    file.cancelWriting();
    throw;
  }
}

}  // namespace vesk
