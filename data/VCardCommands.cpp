/*
 * Runs the vCard export and import commands from parsed arguments, writing results to `out` and
 * diagnostics to `err`. Each runner validates its options first and returns usage code 2 before
 * touching data. It then works through TDatMod, on its query for export and through VCardImport
 * for import. Exceptions from that work are turned into exit code 1 with the message on `err`.
 */
#include "data/VCardCommands.h"

#include <QFileInfo>

#include "data/VCardImport.h"
#include "data/VCardWriter.h"

namespace vesk {

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// The value after option `args[i]`, moving `i` onto it; empty when missing.
QString OptionValue(const QStringList& args, qsizetype& i) { return i + 1 < args.size() ? args[++i] : QString(); }

int Failed(QTextStream& err, const QString& what) {
  err << what << '\n';
  err.flush();
  return kFailed;
}

int Usage(QTextStream& err, const QString& what, const char* usage) {
  err << what << "\nusage: " << usage << '\n';
  err.flush();
  return kUsage;
}

constexpr const char* kExportUsage = "vcard-export (--dir D | --file F) [--where COND]";
constexpr const char* kImportUsage =
    "vcard-import FILE... [--category C] [--existing import|skip|stop] [--preview N]";

}  // namespace

int RunVCardExport(const QStringList& args, TDatMod& datMod, const CardCommandSettings& settings, QTextStream& out,
                   QTextStream& err) {
  QString folder, file, where;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& word = args[i];
    // Every word must be one of the three options; giving one twice keeps the last value.
    QString* target = word == u"--dir" ? &folder : word == u"--file" ? &file : word == u"--where" ? &where : nullptr;
    if (target == nullptr) return Usage(err, QStringLiteral("unknown argument: %1").arg(word), kExportUsage);
    *target = OptionValue(args, i);
    if (target->isEmpty()) return Usage(err, QStringLiteral("%1 needs a value").arg(word), kExportUsage);
  }
  // True both when neither option is given and when both are, so exactly one is required.
  if (folder.isEmpty() == file.isEmpty()) return Usage(err, QStringLiteral("give --dir or --file"), kExportUsage);

  try {
    // Resets the query to a default view before any filter is applied.
    datMod.RebuildQuery(MainViewState{});
    // The condition goes to the engine's filter parser as a filter of its
    // own, never into the statement's text.
    if (!where.isEmpty()) {
      try {
        // A filter the parser rejects ends the command with the usage code, not the failure code.
        datMod.Query.SetFilter(where.toStdString());
        datMod.Query.SetFiltered(true);
      } catch (const std::exception& error) {
        return Usage(err, QStringLiteral("--where %1: %2").arg(where, QString::fromUtf8(error.what())), kExportUsage);
      }
    }
    VCardWriter writer(datMod.Query);
    const CardWriteResult result =
        folder.isEmpty() ? writer.WriteOneFile(file) : writer.WriteFiles(folder, settings.lastNameFirst);
    // Clears the filter after writing so the query is left unfiltered for later use.
    datMod.Query.SetFiltered(false);
    datMod.Query.SetFilter({});
    if (!result.error.isEmpty()) {
      return Failed(err, result.error);
    }
    out << result.written << " cards written";
    if (result.unnamed > 0) out << ", " << result.unnamed << " records without a name skipped";
    out << '\n';
    out.flush();
    return kDone;
  } catch (const std::exception& error) {
    return Failed(err, QString::fromUtf8(error.what()));
  }
}

int RunVCardImport(const QStringList& args, TDatMod& datMod, const CardCommandSettings& settings, QTextStream& out,
                   QTextStream& err) {
  QStringList files;
  VCardImportOptions options;
  options.category = settings.importCategory;
  options.existing = ExistingName::Stop;
  int preview = -1;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& word = args[i];
    if (word == u"--category") {
      // The check allows an explicitly empty category, which OptionValue would otherwise mask as a
      // missing value.
      if (i + 1 >= args.size()) return Usage(err, QStringLiteral("--category needs a value"), kImportUsage);
      options.category = OptionValue(args, i);
    } else if (word == u"--existing") {
      const QString value = OptionValue(args, i);
      if (value == u"import") options.existing = ExistingName::Import;
      else if (value == u"skip") options.existing = ExistingName::Skip;
      else if (value == u"stop") options.existing = ExistingName::Stop;
      else return Usage(err, QStringLiteral("--existing takes import, skip or stop"), kImportUsage);
    } else if (word == u"--preview") {
      bool number = false;
      // A missing value gives an empty string, which fails toInt and is reported like a bad count.
      preview = OptionValue(args, i).toInt(&number);
      if (!number || preview < 0) return Usage(err, QStringLiteral("--preview takes a count"), kImportUsage);
    } else if (word.startsWith(u"--")) {
      return Usage(err, QStringLiteral("unknown option: %1").arg(word), kImportUsage);
    } else {
      // Any word not starting with -- is a file name, including a lone -.
      files.append(word);
    }
  }
  if (files.isEmpty()) return Usage(err, QStringLiteral("no card file given"), kImportUsage);
  for (const QString& file : files) {
    // All files are checked before anything is read, so one bad name stops the command at once.
    if (!QFileInfo(file).isFile()) return Failed(err, file + QStringLiteral(": no such file"));
  }

  try {
    VCardImport import(datMod);
    if (!import.Read(files, options)) {
      return Failed(err, import.Error());
    }
    const ImportPreview& shown = import.Preview();
    // Problems are printed in both modes, before the preview or the store.
    for (const QString& problem : shown.problems) err << problem << '\n';
    err.flush();
    if (preview >= 0) {
      out << shown.columns.join(u'\t') << '\n';
      for (qsizetype r = 0; r < shown.records.size() && r < preview; ++r) {
        QStringList values = shown.records[r];
        // Replaces CR LF with a literal backslash-n so each record stays on one tab-separated
        // line; --preview 0 prints only the column line and the counts.
        for (QString& value : values) value.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
        out << values.join(u'\t') << '\n';
      }
      out << shown.recordCount << " records, " << shown.problems.size() << " problems\n";
      out.flush();
      // Returns before Store, so a preview never writes to the address table.
      return kDone;
    }
    if (!import.Store()) {
      return Failed(err, import.Error());
    }
    out << shown.recordCount << " records imported";
    if (import.Skipped() > 0) out << ", " << import.Skipped() << " skipped";
    out << '\n';
    out.flush();
    return kDone;
  } catch (const std::exception& error) {
    return Failed(err, QString::fromUtf8(error.what()));
  }
}

}  // namespace vesk
