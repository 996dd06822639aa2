/*
 * Turns parsed delimited-text records into typed values for the address table and stores them.
 * PrepareImport hands each record to RecordAssembler, which maps field positions to column texts
 * using the plan's assignment, including the typed "@" markers. Convert then checks each text
 * against the column's definition, and failures are gathered as ImportProblems rather than thrown.
 * PreviewOf summarises a prepared import. WriteImport refuses to run when there are problems;
 * otherwise it appends every record to the temporary table of a TableReplacement and commits it.
 * Defaults, the copy columns and the default category are applied per row.
 */
#include "data/TextImport.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <algorithm>
#include <map>
#include <stdexcept>

#include "data/ExchangeValues.h"
#include "data/KnownHeaders.h"
#include "data/ShortDate.h"
#include "engine/components/VdbTable.h"
#include "engine/core/TableReplacement.h"

namespace vesk {
namespace {

// Progress goes out after every 256th stored record and once more at the end.
constexpr qint64 kProgressEvery = 256;
// Assignment entry that marks a field position as ignored.
const QString kUnassigned = QStringLiteral("-");
// Google packs several values of one kind into one field.
const QString kValueSeparator = QStringLiteral(" ::: ");

// Columns whose file fields add lines instead of replacing the text.
bool IsCollector(const QString& column) {
  return column == u"Comment" || column == u"Address" || column == u"BAddress";
}

// The percent rule: each piece becomes a line of `collected`.
void AddLines(QString& collected, const TextField& field) {
  // A quoted field stays one line; an unquoted one splits on every %, keeping empty pieces, so
  // a%%b adds the lines a, an empty line, and b.
  const QStringList pieces = field.quoted ? QStringList{field.text} : field.text.split(u'%');
  for (const QString& piece : pieces) {
    // Lines are joined with CR LF, so several fields assigned to the same collector column stack
    // up in file order.
    if (!collected.isEmpty()) collected += QStringLiteral("\r\n");
    collected += piece;
  }
}

// The texts one record gives each column, with the field position each came from.
struct ColumnText {
  QString text;
  qsizetype position = 0;
};
using RecordTexts = std::map<QString, ColumnText>;

// Borrows the plan by reference, so the plan must outlive the assembler.
class RecordAssembler {
 public:
  explicit RecordAssembler(const TextImportPlan& plan) : plan_(plan) {}

  RecordTexts Assemble(const TextRecord& record) const {
    RecordTexts texts;
    std::map<QString, QString> types;  // "@EmailType2" -> its text
    // A first pass collects every "@...Type" field, so a typed value is routed correctly even when
    // its type field comes later in the line. Fields beyond the assignment's length are ignored.
    for (qsizetype j = 0; j < record.fields.size() && j < plan_.assignment.size(); ++j) {
      const QString& column = plan_.assignment[j];
      if (column.startsWith(u'@') && column.contains(QLatin1String("Type")))
        types[column] = record.fields[j].text.trimmed();
    }
    QString year, month, day;
    qsizetype birthPosition = 0;
    for (qsizetype j = 0; j < record.fields.size() && j < plan_.assignment.size(); ++j) {
      const QString& column = plan_.assignment[j];
      const TextField& field = record.fields[j];
      const qsizetype position = j + 1;
      // Empty fields never overwrite or fill anything.
      if (column == kUnassigned || field.text.isEmpty()) continue;
      if (IsCollector(column)) {
        ColumnText& target = texts[column];
        AddLines(target.text, field);
        target.position = position;
      } else if (column.startsWith(QLatin1String("@Address"))) {
        if (column.contains(QLatin1String("Type"))) continue;
        // For "@Address2:City" this gives number 2 and part City; if "@AddressType2" contains
        // "work", the target becomes BCity, and the part Address becomes BAddress.
        const QString number = column.mid(8).section(u':', 0, 0);
        const QString part = column.section(u':', 1);
        const bool work = types[QStringLiteral("@AddressType") + number].toLower().contains(QLatin1String("work"));
        const QString target = work ? (part == u"Address" ? QStringLiteral("BAddress") : u'B' + part) : part;
        PutInFirstFree(texts, {target}, field.text, position);
      } else if (column.startsWith(QLatin1String("@Email"))) {
        if (column.contains(QLatin1String("Type"))) continue;
        const QString type = types[QStringLiteral("@EmailType") + column.mid(6)].toLower();
        // Packed addresses are split; work addresses try WEmail, then Email1, then Email2.
        // Addresses beyond the free slots are dropped.
        for (const QString& address : field.text.split(kValueSeparator, Qt::SkipEmptyParts)) {
          const QStringList order = type.contains(QLatin1String("work"))
                                        ? QStringList{QStringLiteral("WEmail"), QStringLiteral("Email1"), QStringLiteral("Email2")}
                                        : QStringList{QStringLiteral("Email1"), QStringLiteral("Email2")};
          PutInFirstFree(texts, order, address.trimmed(), position);
        }
      } else if (column.startsWith(QLatin1String("@Phone"))) {
        if (column.contains(QLatin1String("Type"))) continue;
        const QString target = PhoneColumnOfType(types[QStringLiteral("@PhoneType") + column.mid(6)]);
        // Only the first of several packed numbers is kept; an unrecognised type falls back to
        // HPhone.
        const QString number = field.text.split(kValueSeparator).first().trimmed();
        PutInFirstFree(texts, {target.isEmpty() ? QStringLiteral("HPhone") : target}, number, position);
      } else if (column == u"@BirthYear") {
        year = field.text.trimmed();
        birthPosition = position;
      } else if (column == u"@BirthMonth") {
        month = field.text.trimmed();
      } else if (column == u"@BirthDay") {
        day = field.text.trimmed();
      } else {
        // Any plain column is overwritten, so when two fields name it, the later one wins.
        texts[column] = {field.text, position};
      }
    }
    if (!year.isEmpty() || !month.isEmpty() || !day.isEmpty()) {
      // Kept as ISO text, so that a day that does not exist is listed like any bad date.
      texts[QStringLiteral("Appointment")] = {
          QStringLiteral("%1-%2-%3").arg(year, month.rightJustified(2, u'0'), day.rightJustified(2, u'0')),
          birthPosition};
    }
    return texts;
  }

 private:
  static void PutInFirstFree(RecordTexts& texts, const QStringList& columns, const QString& value,
                             qsizetype position) {
    if (value.isEmpty()) return;
    for (const QString& column : columns) {
      // operator[] creates missing entries with empty text; PrepareImport skips those.
      if (texts[column].text.isEmpty()) {
        texts[column] = {value, position};
        return;
      }
    }
  }

  const TextImportPlan& plan_;
};

// The value `text` stores in a column of `def`'s type, or the reason it cannot.
std::variant<FieldValue, QString> Convert(const QString& text, const TFieldDef& def, const TextImportPlan& plan) {
  switch (def.dataType) {
    case ftString: {
      const QByteArray bytes = text.toUtf8();
      // The limit counts UTF-8 bytes, so é takes 2; a size of 0 means no limit.
      if (def.size > 0 && bytes.size() > def.size)
        return QStringLiteral("longer than %1 bytes").arg(def.size);
      return FieldValue(bytes.toStdString());
    }
    case ftMemo: return FieldValue(text.toStdString());
    case ftDate: {
      const QDate date = ParseShortDate(text);
      if (!date.isValid()) return QStringLiteral("not a date");
      return FieldValue(FromQDate(date));
    }
    case ftBoolean: {
      const QString key = text.trimmed();
      // Matching is case-insensitive on trimmed text; "true" and "false" are accepted alongside
      // the plan's own words.
      if (key.compare(plan.yesText, Qt::CaseInsensitive) == 0 || key.compare(u"true", Qt::CaseInsensitive) == 0)
        return FieldValue(true);
      if (key.compare(plan.noText, Qt::CaseInsensitive) == 0 || key.compare(u"false", Qt::CaseInsensitive) == 0)
        return FieldValue(false);
      return QStringLiteral("neither yes nor no");
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint: {
      bool ok = false;
      const qlonglong number = text.trimmed().toLongLong(&ok);
      if (!ok) return QStringLiteral("not a whole number");
      try {
        // Any std::exception from ToNativeValue is reported as out of range.
        return ToNativeValue(def.dataType, FieldValue(int64_t{number}), def.name);
      } catch (const std::exception&) {
        return QStringLiteral("out of range");
      }
    }
    case ftFloat:
    case ftCurrency: {
      bool ok = false;
      const double number = text.trimmed().toDouble(&ok);
      if (!ok) return QStringLiteral("not a number");
      return FieldValue(number);
    }
    default: return QStringLiteral("cannot be imported");
  }
}

void ApplyDefaults(TDataSet& record, const NewRecordValues& defaults) { FillNewAddress(record, defaults); }

}  // namespace

QString ImportProblem::Text() const {
  return QStringLiteral("line %1, column %2 (%3): \"%4\" %5").arg(line).arg(column).arg(field, value, reason);
}

TextFileContent ReadTextFile(const QString& path, const std::optional<TextEncoding>& encoding) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error((path + QStringLiteral(": ") + file.errorString()).toStdString());
  const QByteArray bytes = file.readAll();
  TextFileContent content;
  // An explicitly given encoding wins; otherwise it is detected from the whole file, which is read
  // into memory at once.
  content.encoding = encoding.value_or(DetectEncoding(bytes));
  content.text = DecodeText(bytes, content.encoding);
  return content;
}

FieldCountReport CountFields(const QList<TextRecord>& records) {
  FieldCountReport report;
  // With no records, both bounds stay 0, so the report is not uneven.
  report.smallest = records.isEmpty() ? 0 : 1000;
  for (qsizetype i = 0; i < records.size(); ++i) {
    const int count = static_cast<int>(records[i].fields.size());
    report.smallest = std::min(report.smallest, count);
    report.largest = std::max(report.largest, count);
    // Lines are numbered from 0 by record index.
    report.lines.append(QStringLiteral("%1 > %2").arg(i).arg(count));
  }
  return report;
}

void WriteFieldCounts(const FieldCountReport& report, const QString& path) {
  QSaveFile file(path);
  const auto fail = [&] { throw std::runtime_error((path + QStringLiteral(": ") + file.errorString()).toStdString()); };
  if (!file.open(QIODevice::WriteOnly)) fail();
  for (const QString& line : report.lines) file.write(line.toUtf8() + "\r\n");
  // Only a successful commit replaces the file at `path`.
  if (!file.commit()) fail();
}

QStringList QuexAssignment(const TFieldDefs& tableFields) {
  QStringList assignment;
  for (const TFieldDef& def : tableFields) assignment.append(QString::fromStdString(def.name));
  // The first table column, ZIndex, is marked unassigned so the file's record number is never
  // imported.
  if (!assignment.isEmpty()) assignment.first() = kUnassigned;
  return assignment;
}

PreparedImport PrepareImport(const QList<TextRecord>& records, const TextImportPlan& plan,
                             const TFieldDefs& tableFields) {
  PreparedImport prepared;
  // Counts every record, including a skipped header and empty lines.
  prepared.linesRead = records.size();
  const RecordAssembler assembler(plan);
  // Field lookups by name compare without case; each column is looked up once.
  QHash<QString, const TFieldDef*> defs;
  // Caches each column's definition, including a null result, so an unknown column costs one
  // lookup, yet it is reported for every record.
  const auto defOf = [&](const QString& column) {
    auto found = defs.find(column);
    if (found == defs.end()) found = defs.insert(column, tableFields.Find(column.toStdString()));
    return found.value();
  };
  for (qsizetype i = plan.skipFirstRecord ? 1 : 0; i < records.size(); ++i) {
    const TextRecord& record = records[i];
    // An empty line holds no contact.
    if (record.fields.isEmpty()) continue;
    ImportedRecord imported;
    imported.line = record.line;
    for (const auto& [column, text] : assembler.Assemble(record)) {
      // The memo copies follow the addresses; the record number is the table's.
      if (text.text.isEmpty() || column == u"MAddress" || column == u"MBAddress" || column == u"ZIndex") continue;
      const TFieldDef* def = defOf(column);
      if (def == nullptr) {
        prepared.problems.append({record.line, text.position, column, text.text, QStringLiteral("no such column")});
        continue;
      }
      auto converted = Convert(text.text, *def, plan);
      if (const auto* reason = std::get_if<QString>(&converted)) {
        prepared.problems.append({record.line, text.position, column, text.text, *reason});
        continue;
      }
      imported.values.emplace_back(def->name, std::get<FieldValue>(std::move(converted)));
    }
    // A record is kept even when some of its values produced problems; WriteImport then refuses
    // the whole import.
    prepared.records.push_back(std::move(imported));
  }
  return prepared;
}

ImportPreview PreviewOf(const PreparedImport& prepared, const TFieldDefs& tableFields) {
  ImportPreview preview;
  std::vector<std::string> shown;
  for (const TFieldDef& def : tableFields) {
    // Columns are listed in table order, and only those that at least one prepared record fills.
    const bool filled = std::any_of(prepared.records.begin(), prepared.records.end(), [&](const ImportedRecord& record) {
      return std::any_of(record.values.begin(), record.values.end(), [&](const auto& value) { return value.first == def.name; });
    });
    if (filled) {
      shown.push_back(def.name);
      preview.columns.append(QString::fromStdString(def.name));
    }
  }
  for (const ImportedRecord& record : prepared.records) {
    if (preview.records.size() >= ImportPreview::kShownRecords) break;
    QStringList values;
    for (const std::string& column : shown) {
      const auto found = std::find_if(record.values.begin(), record.values.end(),
                                      [&](const auto& value) { return value.first == column; });
      // A column the record does not fill shows as an empty cell.
      values.append(found == record.values.end() ? QString() : ExchangeText(found->second));
    }
    preview.records.append(values);
  }
  preview.recordCount = static_cast<qsizetype>(prepared.records.size());
  for (const ImportProblem& problem : prepared.problems) preview.problems.append(problem.Text());
  return preview;
}

TFieldDefs AddressFields(const QString& dataFolder) {
  TVdbTable table;
  table.SetDatabaseName(dataFolder.toStdString());
  table.SetTableName("GAddress");
  // Opened read-only just to read the definitions, then closed.
  table.SetReadOnly(true);
  table.Open();
  TFieldDefs defs = table.FieldDefs();
  table.Close();
  return defs;
}

qint64 WriteImport(const QString& dataFolder, const PreparedImport& prepared, const TextImportPlan& plan,
                   const JobProgress& progress) {
  // The first problem's text becomes the error, so nothing is stored while any problem remains.
  if (!prepared.problems.isEmpty()) throw std::runtime_error(prepared.problems.first().Text().toStdString());
  const std::string folder = dataFolder.toStdString();
  // Passing !plan.replace asks for the existing rows to be kept in the temporary table in add
  // mode.
  TableReplacement replacement(TVdbSession::Default().DirectoryFor(folder), "GAddress", !plan.replace);
  const qint64 total = static_cast<qint64>(prepared.records.size());
  qint64 written = 0;
  {
    TVdbTable target;
    target.SetDatabaseName(folder);
    target.SetTableName(replacement.TemporaryName());
    target.SetExclusive(true);
    target.Open();
    TField& category = target.FieldByName("Category");
    TField& address = target.FieldByName("Address");
    TField& addressCopy = target.FieldByName("MAddress");
    TField& workAddress = target.FieldByName("BAddress");
    TField& workAddressCopy = target.FieldByName("MBAddress");
    std::map<std::string, TField*> fields;  // looked up once per column
    const auto fieldOf = [&](const std::string& column) -> TField& {
      auto found = fields.find(column);
      if (found == fields.end()) found = fields.emplace(column, &target.FieldByName(column)).first;
      return *found->second;
    };
    for (const ImportedRecord& record : prepared.records) {
      target.Append();
      ApplyDefaults(target, plan.defaults);
      // Defaults go in first, so file values override them.
      for (const auto& [column, value] : record.values) fieldOf(column).SetAsVariant(value);
      // The copies are taken after the file values, so MAddress and MBAddress always mirror the
      // final Address and BAddress.
      addressCopy.SetAsVariant(address.AsVariant());
      workAddressCopy.SetAsVariant(workAddress.AsVariant());
      // The default category fills only rows whose Category is still null after the defaults and
      // the file values.
      if (category.IsNull() && !plan.defaultCategory.isEmpty()) category.SetAsString(plan.defaultCategory.toStdString());
      target.Post();
      if (++written % kProgressEvery == 0) ReportProgress(progress, written, total);
    }
    ReportProgress(progress, written, total);
    target.Close();
  }
  replacement.Commit();
  return written;
}

}  // namespace vesk
