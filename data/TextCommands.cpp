/*
 * Implements the export-text and import-text commands. Each command first takes all its options,
 * then the single file, and rejects options that exclude each other before any data is opened.
 * Export builds the lists of columns and labels from --quex, --fields or all fields. It checks
 * every column against the main query, applies an optional filter, writes the file and prints a
 * count. Import reads and decodes the file and picks the column assignment from --quex, --map or a
 * recognised header line. It then prepares the records and either prints a preview or writes them,
 * writing nothing when any record has a problem.
 */
#include "data/TextCommands.h"

#include <QFileInfo>
#include <memory>

#include "data/ColumnOfLabel.h"
#include "data/ExchangeMessages.h"
#include "data/KnownHeaders.h"
#include "data/TextExport.h"
#include "data/TextImport.h"

namespace vesk {
namespace {

// Maps the --delimiter value, compared with case, to its character. Without the option the
// caller's fallback is used, such as the tab on export or the delimiter a recognised header line
// uses.
QChar DelimiterNamed(const std::optional<QString>& name, QChar fallback) {
  if (!name) return fallback;
  if (*name == u"tab") return u'\t';
  if (*name == u"comma") return u',';
  if (*name == u"semicolon") return u';';
  throw UsageError(("--delimiter takes tab, comma or semicolon, not " + *name).toStdString());
}

QString OneFile(CommandArguments& arguments) {
  const QStringList files = arguments.TakePositional();
  // Giving no file, or two or more, is a usage error.
  if (files.size() != 1) throw UsageError("give exactly one file");
  return files.first();
}

// The label of `column` in the header line: its first field label, else its name.
QString LabelOfColumn(const QString& column, const CommandContext& context) {
  // The first match in kFieldLabels wins. A column that is not listed is written under the name it
  // was given.
  for (const FieldLabel& entry : kFieldLabels)
    if (column == QLatin1String(entry.column)) return context.Message(entry.message);
  return column;
}

// Message `number` with its "%s" filled, or `fallback` without a message file.
QString Filled(const CommandContext& context, int number, const char* fallback, qint64 count) {
  // An empty message text means there is no message file, so the English fallback is used. Each
  // "%s" is replaced by the count, e.g. 12 gives "12 records exported."
  QString text = context.Message(number);
  if (text.isEmpty()) text = QString::fromLatin1(fallback);
  return text.replace(QStringLiteral("%s"), QString::number(count));
}

}  // namespace

int RunExportText(CommandRun& run) {
  CommandArguments& arguments = run.arguments;
  const bool quex = arguments.TakeFlag(QStringLiteral("--quex"));
  const std::optional<QString> fields = arguments.TakeValue(QStringLiteral("--fields"));
  const std::optional<QString> delimiter = arguments.TakeValue(QStringLiteral("--delimiter"));
  const bool header = arguments.TakeFlag(QStringLiteral("--header"));
  const std::optional<QString> where = arguments.TakeValue(QStringLiteral("--where"));
  const QString file = OneFile(arguments);
  // This check runs after every option has been taken, so a mixed call fails before any data is
  // opened.
  if (quex && (fields || delimiter || header)) throw UsageError("--quex takes neither --fields, --delimiter nor --header");

  const CommandContext& context = run.context();
  // --quex brings its own complete options, which the following lines leave unchanged.
  TextExportOptions options = quex ? QuexExportOptions() : TextExportOptions{};
  if (!quex) {
    options.delimiter = DelimiterNamed(delimiter, u'\t');
    options.withHeader = header;
    const QString choice = fields.value_or(QStringLiteral("all"));
    // "all" and "visible" take the labels in export order, and "visible" keeps only the first
    // kVisibleFieldCount of them. Each label is then mapped back to its column.
    if (choice == u"all" || choice == u"visible") {
      QStringList labels = ExportFieldLabels([&](int n) { return context.Message(n); }, context.CustomNames());
      if (choice == u"visible") labels = labels.first(kVisibleFieldCount);
      for (const QString& label : labels) {
        options.labels.append(label);
        options.columns.append(ColumnOfLabel(label, [&](int n) { return context.Message(n); }, context.CustomNames()));
      }
    } else {
      // Any other value is a comma list of column names. Empty items are skipped, spaces are
      // trimmed, and each column's label is looked up for the header line.
      for (const QString& column : choice.split(u',', Qt::SkipEmptyParts)) {
        options.columns.append(column.trimmed());
        options.labels.append(LabelOfColumn(column.trimmed(), context));
      }
    }
  }
  auto datMod = OpenDataModule(context);
  // Every column, those from --quex included, must exist on the main query before anything is
  // written. A misspelt name therefore stops with a usage error and no file is written.
  for (const QString& column : options.columns)
    if (datMod->Query.FindField(column.toStdString()) == nullptr)
      throw UsageError(("no field " + column + " (--fields takes column names, all or visible)").toStdString());
  if (where) {
    // The condition is compiled by the engine as a filter, never put into a statement.
    datMod->Query.SetFilter(where->toStdString());
    datMod->Query.SetFiltered(true);
  }
  const qint64 written = ExportText(datMod->Query, options, file);
  run.out << Filled(context, kMsgExported, "%s records exported.", written) << Qt::endl;
  return 0;
}

int RunImportText(CommandRun& run) {
  CommandArguments& arguments = run.arguments;
  const bool quex = arguments.TakeFlag(QStringLiteral("--quex"));
  const std::optional<QString> map = arguments.TakeValue(QStringLiteral("--map"));
  const std::optional<QString> delimiterName = arguments.TakeValue(QStringLiteral("--delimiter"));
  const std::optional<QString> encodingName = arguments.TakeValue(QStringLiteral("--encoding"));
  const bool replace = arguments.TakeFlag(QStringLiteral("--replace"));
  const std::optional<QString> category = arguments.TakeValue(QStringLiteral("--category"));
  const std::optional<QString> previewText = arguments.TakeValue(QStringLiteral("--preview"));
  const QString file = OneFile(arguments);
  if (quex && map) throw UsageError("--map and --quex exclude each other");
  std::optional<TextEncoding> encoding;
  if (encodingName) {
    encoding = EncodingNamed(*encodingName);
    if (!encoding) throw UsageError(("unknown encoding " + *encodingName).toStdString());
  }
  // -1 means no preview. "--preview 0" is accepted and prints only the counts and the problems.
  int previewCount = -1;
  if (previewText) {
    bool ok = false;
    previewCount = previewText->toInt(&ok);
    if (!ok || previewCount < 0) throw UsageError("--preview takes a number of records");
  }
  TextImportPlan plan;
  plan.replace = replace;
  std::vector<std::pair<int, QString>> mapped;
  if (map) {
    for (const QString& pair : map->split(u',', Qt::SkipEmptyParts)) {
      bool ok = false;
      // Each item has the form N=COLUMN, with N counted from 1. section keeps everything after the
      // first '=' as the column, so "3=", "x=Name" and "0=Name" are refused.
      const int position = pair.section(u'=', 0, 0).toInt(&ok);
      const QString column = pair.section(u'=', 1);
      if (!ok || position < 1 || column.isEmpty()) throw UsageError(("--map takes N=COLUMN pairs, not " + pair).toStdString());
      mapped.emplace_back(position, column);
    }
  }

  const CommandContext& context = run.context();
  // These are the field definitions of the address table in the data folder. Mapped columns are
  // checked against them, and they are later passed to PrepareImport.
  const TFieldDefs tableFields = AddressFields(context.DataFolder());
  const TextFileContent content = ReadTextFile(file, encoding);
  plan.delimiter = DelimiterNamed(delimiterName, u'\t');
  if (quex) {
    plan.assignment = QuexAssignment(tableFields);
  } else if (!mapped.empty()) {
    for (const auto& [position, column] : mapped) {
      if (tableFields.Find(column.toStdString()) == nullptr) throw UsageError(("no column " + column).toStdString());
      while (plan.assignment.size() < position) plan.assignment.append(QStringLiteral("-"));
      plan.assignment[position - 1] = column;
    }
  } else if (const auto header = RecogniseHeader(content.text)) {
    plan.assignment = header->assignment;
    plan.skipFirstRecord = true;
    plan.delimiter = DelimiterNamed(delimiterName, header->delimiter);
  } else {
    throw UsageError("the file's first line is no known header: give --map or --quex");
  }
  // --category takes precedence over the import category stored in the settings.
  plan.defaultCategory = category.value_or(context.Settings().importCategory);
  plan.defaults = context.NewRecordDefaults();
  // The yes and no texts replace the plan's own only when the message file has them.
  if (!context.Message(kMsgYes).isEmpty()) plan.yesText = context.Message(kMsgYes);
  if (!context.Message(kMsgNo).isEmpty()) plan.noText = context.Message(kMsgNo);

  const QList<TextRecord> records = SplitRecords(content.text, plan.delimiter);
  const PreparedImport prepared = PrepareImport(records, plan, tableFields);
  const QString name = QFileInfo(file).fileName();
  // A preview writes nothing. It prints at most previewCount records as column=value pairs with
  // each CR LF shown as "\n", then the counts and every problem.
  if (previewCount >= 0) {
    for (size_t i = 0; i < prepared.records.size() && i < static_cast<size_t>(previewCount); ++i) {
      const ImportedRecord& record = prepared.records[i];
      run.out << "line " << record.line << ':';
      for (const auto& [column, value] : record.values)
        run.out << ' ' << QString::fromStdString(column) << '=' << QString::fromStdString(ValueToText(value)).replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
      run.out << '\n';
    }
    run.out << prepared.records.size() << " records, " << prepared.problems.size() << " problems\n";
    for (const ImportProblem& problem : prepared.problems) run.out << name << ": " << problem.Text() << '\n';
    run.out.flush();
    return 0;
  }
  // Any problem stops the whole import before WriteImport. All problems go into one error, each
  // one prefixed with the file path as given.
  if (!prepared.problems.isEmpty()) {
    QString text;
    for (const ImportProblem& problem : prepared.problems) text += u'\n' + file + QStringLiteral(": ") + problem.Text();
    throw std::runtime_error(("nothing was imported:" + text).toStdString());
  }
  WriteImport(context.DataFolder(), prepared, plan);
  run.out << Filled(context, kMsgImportDone, "Import finished: %s lines read.", prepared.linesRead) << Qt::endl;
  return 0;
}

}  // namespace vesk
