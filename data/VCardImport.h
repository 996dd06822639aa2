#pragma once
// Reads card files into new address records in two steps: Read checks and
// converts every card of every file, writing nothing, and fills the preview
// the user sees; Store then appends the records to the address table. A bad
// file, a refused duplicate or a stop leaves the table as it was.

#include <QString>
#include <QSet>
#include <QStringList>
#include <functional>
#include <vector>

#include "data/CardAddress.h"
#include "data/DatMod.h"
#include "data/ImportPreview.h"

namespace vesk {

// What to do with a card whose last name a record already has (ignoring case).
enum class ExistingName { Import, Skip, Stop, Ask };

struct VCardImportOptions {
  QString category;
  ExistingName existing = ExistingName::Ask;
  // With Ask: the name of the card; true imports it, false stops the import.
  std::function<bool(const QString& lastName)> importExisting;
};

class VCardImport {
 public:
  // Reports progress as `done` of `total` steps; false stops the work.
  using Progress = std::function<bool(qint64 done, qint64 total)>;

  explicit VCardImport(TDatMod& datMod);

  // Reads and converts every card of `files` (nothing is written). False
  // when a file cannot be read or holds no well-formed cards (Error() names
  // the file and the line; BadFile() is then true), when a duplicate stops
  // it, or when `progress` stops it.
  bool Read(const QStringList& files, const VCardImportOptions& options, const Progress& progress = {});
  // The first records as they will be stored, their count and the problems.
  [[nodiscard]] const ImportPreview& Preview() const { return preview_; }
  [[nodiscard]] const QString& Error() const { return error_; }
  [[nodiscard]] bool BadFile() const { return badFile_; }
  [[nodiscard]] qsizetype Skipped() const { return skipped_; }

  // Appends the records read to the address table, with the address flag
  // raised. On an engine error or a stop the records appended so far are
  // removed again and false returned (Error() says why; empty for a stop).
  bool Store(const Progress& progress = {});

 private:
  bool ReadFile(const QString& file, const CardImportContext& context, const VCardImportOptions& options,
                const std::function<bool(qint64)>& advance);
  bool KeepDespiteName(const CardRow& row, const VCardImportOptions& options);

  TDatMod& datMod_;
  std::vector<CardRow> rows_;
  CardRow common_;  // what every record of the import gets alike
  ImportPreview preview_;
  QString error_;
  bool badFile_ = false;
  qsizetype skipped_ = 0;
  QSet<QString> existingNames_;  // last names of the table, case-folded
};

}  // namespace vesk
