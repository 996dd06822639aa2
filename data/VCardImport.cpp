/*
 * Turns card files into address rows in two passes that share this object's state. Read resets
 * every result and builds the import context: record defaults, country names, category and column
 * sizes. It also builds the case-folded set of last names already in the table. It then hands each
 * file to ReadFile, which parses cards, converts each one to a row, filters duplicates through
 * KeepDespiteName and keeps the rows plus a short preview. Store uses rows_ and common_ as the
 * last Read left them: it appends them to the address table in one batch and deletes what it
 * appended when the engine throws or progress says stop.
 */
#include "data/VCardImport.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <utility>

#include "data/TableKeptOpen.h"
#include "data/VCardParser.h"

namespace vesk {

namespace {

// Builds one preview line with one value per column, in kCardColumnNames order. Each value is the
// row's own, or the common value where the row's is empty, so a row with an empty category shows
// common_'s category.
QStringList PreviewValues(const CardRow& row, const CardRow& common) {
  QStringList values;
  for (size_t i = 0; i < kCardColumnNames.size(); ++i) {
    const auto column = static_cast<CardColumn>(i);
    const std::string& value = row.Get(column);
    values.append(QString::fromStdString(value.empty() ? common.Get(column) : value));
  }
  return values;
}

}  // namespace

VCardImport::VCardImport(TDatMod& datMod) : datMod_(datMod) {}

// Every result is reset first, so a failed Read never leaves rows of an earlier one; the preview
// headings come from the same kCardColumnNames list Store uses to find its fields.
bool VCardImport::Read(const QStringList& files, const VCardImportOptions& options, const Progress& progress) {
  rows_.clear();
  preview_ = ImportPreview{};
  for (const char* name : kCardColumnNames) preview_.columns.append(QString::fromLatin1(name));
  error_.clear();
  badFile_ = false;
  skipped_ = 0;

  CardImportContext context;
  // NewRecordDefaults is optional; without it context.defaults stays as constructed.
  if (datMod_.Hooks.NewRecordDefaults) context.defaults = datMod_.Hooks.NewRecordDefaults();
  context.countries = CountryNames(TDatMod::ColumnValues(datMod_.CountryTable, "Country"));
  context.category = options.category;
  context.sizes = CardColumnSizes();
  common_ = CommonColumns(context);
  existingNames_.clear();
  // Only the modes that can refuse a card need the existing names; with Import the set stays empty
  // and KeepDespiteName returns before using it.
  if (options.existing != ExistingName::Import) {
    for (const QString& name : TDatMod::ColumnValues(datMod_.AddressTable, "LName"))
      if (!name.isEmpty()) existingNames_.insert(name.toCaseFolded());
  }

  // Progress runs over the bytes of all files: each position is offset by the sizes of the files
  // before, so with files of 1000 and 500 bytes, position 200 in the second reports 1200 of 1500.
  qint64 total = 0;
  for (const QString& file : files) total += QFileInfo(file).size();
  qint64 before = 0;
  for (const QString& file : files) {
    const auto advance = [&](qint64 position) { return !progress || progress(before + position, total); };
    // A failing file discards the rows of every file read so far, so Store never sees a partial
    // import; preview_ and error_ keep what the failure left.
    if (!ReadFile(file, context, options, advance)) {
      rows_.clear();
      return false;
    }
    before += QFileInfo(file).size();
  }
  // Counts only kept rows; skipped cards are in skipped_.
  preview_.recordCount = static_cast<qsizetype>(rows_.size());
  return true;
}

bool VCardImport::ReadFile(const QString& file, const CardImportContext& context, const VCardImportOptions& options,
                           const std::function<bool(qint64)>& advance) {
  // The bare file name labels duplicate errors and conversion problems; open and parse errors
  // below use the full path.
  const QString where = QFileInfo(file).fileName();
  QFile input(file);
  if (!input.open(QIODevice::ReadOnly)) {
    error_ = QStringLiteral("%1: %2").arg(file, input.errorString());
    badFile_ = true;
    return false;
  }
  VCardParser parser(input.readAll());
  Card card;
  int sinceReport = 0;
  while (parser.Next(card)) {
    CardRow row = AddressOfCard(card, context, where, preview_.problems);
    // A refused card is counted and dropped in Skip mode; in Stop mode, or when the Ask callback
    // is absent or answers false, the whole read fails at the card's BEGIN line, with badFile_
    // left false.
    if (!KeepDespiteName(row, options)) {
      if (options.existing == ExistingName::Skip) {
        ++skipped_;
        continue;
      }
      error_ = QStringLiteral("%1, line %2: LName %3 — a record of this name exists")
                   .arg(where)
                   .arg(card.line)
                   .arg(QString::fromStdString(row.Get(CardColumn::LName)));
      return false;
    }
    // Only the first kShownRecords rows are previewed; all rows are kept in rows_.
    if (preview_.records.size() < ImportPreview::kShownRecords) preview_.records.append(PreviewValues(row, common_));
    rows_.push_back(std::move(row));
    // Every 256 cards the parser's byte position is reported; a false stops the read with error_
    // still empty, which is how a stop differs from a failure.
    if (++sinceReport == 256) {
      sinceReport = 0;
      if (!advance(parser.Position())) return false;
    }
  }
  // Next returns false both at the end and on bad input; only Error tells the two apart.
  if (!parser.Error().isEmpty()) {
    error_ = QStringLiteral("%1, line %2: %3").arg(file).arg(parser.ErrorLine()).arg(parser.Error());
    badFile_ = true;
    return false;
  }
  // Reporting the parser's full size marks this file done, and the answer can still stop the read.
  return advance(parser.Size());
}

// A card with an empty last name, or one not among existingNames_ after case folding, always
// passes; a duplicate passes only in Ask mode with a callback that answers true.
bool VCardImport::KeepDespiteName(const CardRow& row, const VCardImportOptions& options) {
  if (options.existing == ExistingName::Import) return true;
  const QString name = QString::fromStdString(row.Get(CardColumn::LName));
  if (name.isEmpty() || !existingNames_.contains(name.toCaseFolded())) return true;
  return options.existing == ExistingName::Ask && options.importExisting && options.importExisting(name);
}

bool VCardImport::Store(const Progress& progress) {
  error_.clear();
  TVdbTable& table = datMod_.AddressTable;
  const TableKeptOpen open(table);
  std::vector<TField*> fields;
  // fields[i] belongs to CardColumn(i), the same index order PreviewValues relies on.
  for (const char* name : kCardColumnNames) fields.push_back(&table.FieldByName(name));
  std::vector<TBookmark> stored;
  stored.reserve(rows_.size());
  const qint64 total = static_cast<qint64>(rows_.size());
  bool stopped = false;
  // Controls and the calc handler are switched off for the loop and restored below, after any
  // rollback.
  table.DisableControls();
  // Nobody looks at the display fields of the records being appended.
  const TDataSet::Event calculate = std::exchange(table.OnCalcFields, {});
  try {
    // One batch: the records, index pages and BLOB blocks are written in
    // one pass at its end instead of through at every post.
    auto batch = table.Cursor().Table().BeginBatch();
    for (const CardRow& row : rows_) {
      table.Append();
      // common_ is written first and the row second, so a value the row holds replaces the common
      // one in that column.
      for (const CardRow* part : {static_cast<const CardRow*>(&common_), &row})
        for (const auto& [column, value] : part->Values()) fields[static_cast<size_t>(column)]->SetAsString(value);
      table.Post();
      // Each bookmark is kept so a later failure can find and delete the record.
      stored.push_back(table.GetBookmark());
      // A false from progress, asked every 256 posts, leaves the loop before Commit.
      if (progress && stored.size() % 256 == 0 && !progress(static_cast<qint64>(stored.size()), total)) {
        stopped = true;
        break;
      }
    }
    if (!stopped) batch.Commit();
  } catch (const std::exception& error) {
    error_ = QString::fromUtf8(error.what());
    // An exception between Append and Post leaves an insert open; cancelling it first lets the
    // rollback move between records.
    if (table.State() == dsInsert) table.Cancel();
  }
  if (stopped || !error_.isEmpty()) {
    // Nothing of a failed or stopped import stays.
    for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
      table.GotoBookmark(*it);
      table.Delete();
    }
  }
  table.OnCalcFields = calculate;
  table.FlushBuffers();
  table.EnableControls();
  if (stopped || !error_.isEmpty()) return false;
  // The address change flag is raised only when at least one record was stored.
  if (!stored.empty()) datMod_.ChangeFlags.addresses = true;
  if (progress) progress(total, total);
  return true;
}

}  // namespace vesk
