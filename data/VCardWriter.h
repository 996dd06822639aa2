#pragma once
// Writes address records as vCard 3.0 cards: UTF-8, lines ended by CR LF,
// text values escaped (\\ \; \, and line breaks as \n). Records with neither
// a last nor a first name get no card. Every file is written whole or not at
// all: the one file through QSaveFile, the cards of a folder each through a
// ".part" file renamed into place, the folder synced once at the end.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/components/DataSet.h"

namespace vesk {

struct CardWriteResult {
  int written = 0;
  int unnamed = 0;         // records skipped for want of a name
  QString lastCard;        // name of the last card file written, without folder and ".vcf"
  QString error;           // the file error that ended the run; empty when none
  bool stopped = false;    // the progress callback stopped the run
};

class VCardWriter {
 public:
  // Reports progress as `done` of `total` records; false stops the run.
  using Progress = std::function<bool(int done, int total)>;

  // `records` must carry the address columns and the display fields CityZip
  // and BCityZip (the main query does). `revision` is written, in UTC, into
  // every card of the run.
  VCardWriter(TDataSet& records, QDateTime revision = QDateTime::currentDateTimeUtc());

  // The card of the current record; empty for a record without names.
  [[nodiscard]] QByteArray CardOfCurrent() const;
  // The card file name of the current record, without folder or extension:
  // "FName LName", or "LName FName" when `lastNameFirst`; "/" becomes "-".
  [[nodiscard]] QString FileNameOfCurrent(bool lastNameFirst) const;

  // One file per record of the data set, from its first, into `folder`
  // (created when missing); a name met twice in the run gets " (2)", " (3)"
  // ... and an older file of the same name is replaced.
  CardWriteResult WriteFiles(const QString& folder, bool lastNameFirst, const Progress& progress = {});
  // Every card in one file; a stop or an error leaves no file.
  CardWriteResult WriteOneFile(const QString& path, const Progress& progress = {});

 private:
  // Calls `write` with each record's card until it returns false.
  CardWriteResult Walk(const Progress& progress, const std::function<bool(const QByteArray&, CardWriteResult&)>& write);

  // The record's fields by name; the names are literals, so their
  // addresses serve as keys.
  const TField* Field(const char* name) const;
  std::string Column(const char* name) const;
  bool Flag(const char* name) const;

  TDataSet& records_;
  std::string revision_;
  mutable std::unordered_map<const char*, const TField*> fields_;
};

}  // namespace vesk
