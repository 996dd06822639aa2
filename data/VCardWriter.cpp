#include "data/VCardWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>

#include "data/VCardText.h"

namespace vesk {

namespace {

QStringList LinesOf(const QString& text) {
  QStringList lines;
  for (const QString& line : QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n'))
    if (!line.isEmpty()) lines.append(line);
  return lines;
}

class CardLines {
 public:
  void Add(const char* head, const QString& value) {
    card_ += head;
    card_ += value.toUtf8();
    card_ += "\r\n";
  }
  // Left out, line and all, when the value is empty.
  void AddText(const char* head, const QString& value) {
    if (!value.isEmpty()) Add(head, EscapeCardText(value));
  }
  QByteArray Take() { return std::move(card_); }

 private:
  QByteArray card_;
};

// The structured address: up to three lines fill the post-office box,
// extended and street parts from the right; lines beyond three are joined
// by commas into the first part; no line leaves the three parts empty.
QString AddressValue(const QStringList& lines, const QString& city, const QString& state, const QString& zip,
                     const QString& country) {
  const qsizetype count = lines.size();
  QString value = count == 0 ? QStringLiteral(";;;") : count == 1 ? QStringLiteral(";;") : count == 2 ? QStringLiteral(";") : QString();
  for (qsizetype i = 0; i < count; ++i) value += EscapeCardText(lines[i]) + (count - i < 4 ? u';' : u',');
  return value + EscapeCardText(city) + u';' + EscapeCardText(state) + u';' + EscapeCardText(zip) + u';' +
         EscapeCardText(country);
}

// A structured address is written when it holds more than the country
// (which every record has by default): a city without a street still goes.
bool HasAddress(const QStringList& lines, const QString& city, const QString& state, const QString& zip) {
  return !lines.isEmpty() || !city.isEmpty() || !state.isEmpty() || !zip.isEmpty();
}

QString LabelValue(const QStringList& lines, const QString& cityZip, bool withState, const QString& state,
                   bool withCountry, const QString& country) {
  QString value;
  for (const QString& line : lines) value += EscapeCardText(line) + QLatin1String("\\n");
  value += EscapeCardText(cityZip);
  if (withState) value += QLatin1String("\\n") + EscapeCardText(state);
  if (withCountry) value += QLatin1String("\\n") + EscapeCardText(country);
  return value;
}

}  // namespace

VCardWriter::VCardWriter(TDataSet& records, QDateTime revision)
    : records_(records), revision_(revision.toUTC().toString(QStringLiteral("yyyy-MM-ddThh:mm:ssZ")).toLatin1()) {}

const TField* VCardWriter::Field(const char* name) const {
  const auto known = fields_.find(name);
  if (known != fields_.end()) return known->second;
  return fields_.emplace(name, records_.FindField(name)).first->second;
}

QString VCardWriter::Column(const char* name) const {
  const TField* field = Field(name);
  return field ? QString::fromStdString(field->AsString()) : QString();
}

bool VCardWriter::Flag(const char* name) const {
  const TField* field = Field(name);
  return field && !field->IsNull() && field->AsBoolean();
}

QByteArray VCardWriter::CardOfCurrent() const {
  const QString last = Column("LName");
  const QString first = Column("FName");
  if (last.isEmpty() && first.isEmpty()) return {};
  const QString title = Column("Title");
  CardLines card;
  card.Add("BEGIN:VCARD", {});
  card.Add("VERSION:3.0", {});
  card.Add("REV:", QString::fromLatin1(revision_));
  QString name = EscapeCardText(last);
  if (!first.isEmpty()) {
    name += u';' + EscapeCardText(first);
    if (!title.isEmpty()) name += QLatin1String(";;") + EscapeCardText(title);
  } else if (!title.isEmpty()) {
    name += QLatin1String(";;;") + EscapeCardText(title);
  }
  card.Add("N:", name);
  QString formatted = Flag("OpCivil") && !title.isEmpty() ? title + u' ' : QString();
  formatted += Column("OpFirstLast") == u"1" ? first + u' ' + last : last + u' ' + first;
  card.Add("FN:", EscapeCardText(formatted.trimmed()));
  const TField* appointment = Field("Appointment");
  if (appointment && !appointment->IsNull() && Flag("IsBirthday"))
    card.Add("BDAY:", QString::fromStdString(appointment->AsString()));
  card.AddText("ORG:", Column("Company"));
  card.AddText("TITLE:", Column("Function"));
  card.AddText("ROLE:", Column("Role"));

  const bool withState = Flag("OpState") && Column("OpCityZip") == u"0";
  const bool withCountry = Flag("OpCountry");
  const QStringList home = LinesOf(Column("Address"));
  if (HasAddress(home, Column("City"), Column("State"), Column("Zip")))
    card.Add("ADR;TYPE=HOME,POSTAL,PARCEL:",
             AddressValue(home, Column("City"), Column("State"), Column("Zip"), Column("Country")));
  card.Add("LABEL;TYPE=HOME,POSTAL,PARCEL:",
           LabelValue(home, Column("CityZip"), withState, Column("State"), withCountry, Column("Country")));
  const QStringList work = LinesOf(Column("BAddress"));
  if (HasAddress(work, Column("BCity"), Column("BState"), Column("BZip")))
    card.Add("ADR;TYPE=WORK,POSTAL,PARCEL:",
             AddressValue(work, Column("BCity"), Column("BState"), Column("BZip"), Column("BCountry")));
  card.Add("LABEL;TYPE=WORK,POSTAL,PARCEL:", LabelValue(work, Column("BCityZip"), withState, Column("BState"),
                                                        withCountry, Column("BCountry")));

  card.AddText("TEL;TYPE=HOME:", Column("HPhone"));
  card.AddText("TEL;TYPE=WORK:", Column("WPhone"));
  card.AddText("TEL;TYPE=CELL:", Column("MPhone"));
  card.AddText("TEL;TYPE=HOME,FAX:", Column("Fax"));
  card.AddText("TEL;TYPE=WORK,FAX:", Column("WFax"));
  card.AddText("EMAIL;TYPE=PREF,INTERNET:", Column("Email1"));
  card.AddText("EMAIL;TYPE=INTERNET:", Column("Email2"));
  card.AddText("EMAIL;TYPE=WORK:", Column("WEmail"));
  card.AddText("URL;TYPE=HOME:", Column("URL"));
  card.AddText("URL;TYPE=WORK:", Column("BURL"));
  const QString comment = Column("Comment");
  if (!LinesOf(comment).isEmpty()) card.Add("NOTE:", EscapeCardText(comment));
  card.Add("END:VCARD", {});
  return card.Take();
}

QString VCardWriter::FileNameOfCurrent(bool lastNameFirst) const {
  const QString last = Column("LName");
  const QString first = Column("FName");
  QString name = lastNameFirst ? last + u' ' + first : first + u' ' + last;
  return name.replace(u'/', u'-').remove(QChar(0));
}

CardWriteResult VCardWriter::Walk(const Progress& progress,
                                  const std::function<bool(const QByteArray&, CardWriteResult&)>& write) {
  CardWriteResult result;
  const int total = records_.RecordCount();
  int done = 0;
  records_.DisableControls();
  records_.First();
  while (!records_.Eof()) {
    const QByteArray card = CardOfCurrent();
    if (card.isEmpty()) {
      ++result.unnamed;
    } else if (!write(card, result)) {
      break;
    }
    ++done;
    if (progress && done % 64 == 0 && !progress(done, total)) {
      result.stopped = true;
      break;
    }
    records_.Next();
  }
  records_.EnableControls();
  if (progress && !result.stopped && result.error.isEmpty()) progress(total, total);
  return result;
}

namespace {

// Writes `bytes` to `path` whole or not at all: into "<path>.part" first,
// then renamed over `path`. Unlike QSaveFile it does not sync each file (a
// run of many small files would wait on the disk for every one); the caller
// syncs the folder's file system once at the end.
bool WriteWhole(const QString& path, const QByteArray& bytes, QString& error) {
  const QString part = path + QLatin1String(".part");
  QFile file(part);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
    error = QStringLiteral("%1: %2").arg(path, file.errorString());
    file.close();
    QFile::remove(part);
    return false;
  }
  file.close();
  if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
    error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    QFile::remove(part);
    return false;
  }
  return true;
}

// Flushes what was written into `folder` to the disk, in one call.
void SyncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

}  // namespace

CardWriteResult VCardWriter::WriteFiles(const QString& folder, bool lastNameFirst, const Progress& progress) {
  if (!QDir().mkpath(folder)) {
    CardWriteResult result;
    result.error = QStringLiteral("%1: the folder cannot be made").arg(folder);
    return result;
  }
  const QDir dir(folder);
  QSet<QString> used;
  CardWriteResult result = Walk(progress, [&](const QByteArray& card, CardWriteResult& r) {
    const QString base = FileNameOfCurrent(lastNameFirst);
    QString name = base;
    for (int n = 2; used.contains(name); ++n) name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    used.insert(name);
    if (!WriteWhole(dir.filePath(name + QLatin1String(".vcf")), card, r.error)) return false;
    ++r.written;
    r.lastCard = name;
    return true;
  });
  SyncFolder(folder);
  return result;
}

CardWriteResult VCardWriter::WriteOneFile(const QString& path, const Progress& progress) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    CardWriteResult result;
    result.error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return result;
  }
  CardWriteResult result = Walk(progress, [&](const QByteArray& card, CardWriteResult& r) {
    if (file.write(card) != card.size()) {
      r.error = QStringLiteral("%1: %2").arg(path, file.errorString());
      return false;
    }
    ++r.written;
    r.lastCard = FileNameOfCurrent(false);
    return true;
  });
  if (result.stopped || !result.error.isEmpty()) {
    file.cancelWriting();
  } else if (!file.commit()) {
    result.error = QStringLiteral("%1: %2").arg(path, file.errorString());
  }
  return result;
}

}  // namespace vesk
