/*
 * Writes the records of a data set as vCard 3.0 text, either one .vcf file per record in a folder
 * or all of them in one file. Walk visits every record from the first, builds its card with
 * CardOfCurrent and passes it to a writing callback. It counts unnamed records and ends on a write
 * failure or when progress answers false. Field lookups are cached by name in fields_. The
 * revision stamp is formatted once in the constructor, so every card of a run carries the same
 * REV. WriteFiles writes each file whole before renaming it and syncs the folder once at the end;
 * WriteOneFile writes through QSaveFile and commits only when nothing failed or stopped.
 */
#include "data/VCardWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>

#include "data/VCardText.h"

namespace vesk {

namespace {

// The non-empty lines of a text (lines end with CR LF or LF).
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // start <= size lets a text without a final LF keep its last line; empty lines and lines holding
  // only CR are dropped, so "a\r\n\r\nb" gives a and b.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t length = end - start;
    if (length > 0 && text[start + length - 1] == '\r') --length;
    if (length > 0) lines.emplace_back(text, start, length);
    start = end + 1;
  }
  return lines;
}

// Collects one card's text, ending each line with CR LF; Add writes the value as given, so only
// AddText escapes it.
class CardLines {
 public:
  CardLines() { card_.reserve(512); }
  void Add(std::string_view head, std::string_view value = {}) {
    card_ += head;
    card_ += value;
    card_ += "\r\n";
  }
  // Left out, line and all, when the value is empty.
  void AddText(std::string_view head, const std::string& value) {
    if (!value.empty()) Add(head, EscapeCardText(value));
  }
  QByteArray Take() const { return QByteArray::fromStdString(card_); }

 private:
  std::string card_;
};

// The structured address: up to three lines fill the post-office box,
// extended and street parts from the right; lines beyond three are joined
// by commas into the first part; no line leaves the three parts empty.
std::string AddressValue(const std::vector<std::string>& lines, const std::string& city, const std::string& state,
                         const std::string& zip, const std::string& country) {
  const size_t count = lines.size();
  // Leading semicolons leave the unused parts empty; each line then closes its part with ";", but
  // the first count-3 lines of a longer list end with ",". Two lines give ";L1;L2;", four give
  // "L1,L2;L3;L4;", then city, state, zip and country follow.
  std::string value = count == 0 ? ";;;" : count == 1 ? ";;" : count == 2 ? ";" : "";
  for (size_t i = 0; i < count; ++i) value += EscapeCardText(lines[i]) + (count - i < 4 ? ';' : ',');
  return value + EscapeCardText(city) + ';' + EscapeCardText(state) + ';' + EscapeCardText(zip) + ';' +
         EscapeCardText(country);
}

// A structured address is written when it holds more than the country
// (which every record has by default): a city without a street still goes.
bool HasAddress(const std::vector<std::string>& lines, const std::string& city, const std::string& state,
                const std::string& zip) {
  return !lines.empty() || !city.empty() || !state.empty() || !zip.empty();
}

std::string LabelValue(const std::vector<std::string>& lines, const std::string& cityZip, bool withState,
                       const std::string& state, bool withCountry, const std::string& country) {
  // The backslash-n between lines is already escaped, so the label stays one card line.
  std::string value;
  for (const std::string& line : lines) value += EscapeCardText(line) + "\\n";
  value += EscapeCardText(cityZip);
  if (withState) value += "\\n" + EscapeCardText(state);
  if (withCountry) value += "\\n" + EscapeCardText(country);
  return value;
}

}  // namespace

// The time is turned into UTC before formatting, which the trailing Z states.
VCardWriter::VCardWriter(TDataSet& records, QDateTime revision)
    : records_(records), revision_(revision.toUTC().toString(QStringLiteral("yyyy-MM-ddThh:mm:ssZ")).toStdString()) {}

// FindField's result, null included, is cached, so a missing column costs one lookup and then
// reads as empty or false.
const TField* VCardWriter::Field(const char* name) const {
  const auto known = fields_.find(name);
  if (known != fields_.end()) return known->second;
  return fields_.emplace(name, records_.FindField(name)).first->second;
}

std::string VCardWriter::Column(const char* name) const {
  const TField* field = Field(name);
  return field ? field->AsString() : std::string();
}

bool VCardWriter::Flag(const char* name) const {
  const TField* field = Field(name);
  // A null field counts as false.
  return field && !field->IsNull() && field->AsBoolean();
}

QByteArray VCardWriter::CardOfCurrent() const {
  const std::string last = Column("LName");
  const std::string first = Column("FName");
  // Neither name gives an empty array, which Walk counts as unnamed instead of writing.
  if (last.empty() && first.empty()) return {};
  const std::string title = Column("Title");
  CardLines card;
  card.Add("BEGIN:VCARD");
  card.Add("VERSION:3.0");
  card.Add("REV:", revision_);
  // N holds last;first;additional;prefix, with the title as prefix: last Doe with first John and
  // title Dr gives "Doe;John;;Dr", and without a first name "Doe;;;Dr".
  std::string name = EscapeCardText(last);
  if (!first.empty()) {
    name += ';' + EscapeCardText(first);
    if (!title.empty()) name += ";;" + EscapeCardText(title);
  } else if (!title.empty()) {
    name += ";;;" + EscapeCardText(title);
  }
  card.Add("N:", name);
  // The title leads only with OpCivil set, and OpFirstLast "1" puts the first name first; trimming
  // drops the blank an empty part leaves, so last Doe alone gives "Doe".
  std::string formatted = Flag("OpCivil") && !title.empty() ? title + ' ' : std::string();
  formatted += Column("OpFirstLast") == "1" ? first + ' ' + last : last + ' ' + first;
  while (!formatted.empty() && formatted.back() == ' ') formatted.pop_back();
  while (!formatted.empty() && formatted.front() == ' ') formatted.erase(0, 1);
  card.Add("FN:", EscapeCardText(formatted));
  const TField* appointment = Field("Appointment");
  // BDAY needs a non-null Appointment flagged IsBirthday and is written in the field's own string
  // form.
  if (appointment && !appointment->IsNull() && Flag("IsBirthday")) card.Add("BDAY:", appointment->AsString());
  card.AddText("ORG:", Column("Company"));
  card.AddText("TITLE:", Column("Function"));
  card.AddText("ROLE:", Column("Role"));

  // Labels get the state only with OpState set and OpCityZip "0".
  const bool withState = Flag("OpState") && Column("OpCityZip") == "0";
  const bool withCountry = Flag("OpCountry");
  const std::string city = Column("City"), state = Column("State"), zip = Column("Zip"), country = Column("Country");
  const std::vector<std::string> home = LinesOf(Column("Address"));
  // ADR needs more than a country, but LABEL is written even when its value comes out empty.
  if (HasAddress(home, city, state, zip))
    card.Add("ADR;TYPE=HOME,POSTAL,PARCEL:", AddressValue(home, city, state, zip, country));
  card.Add("LABEL;TYPE=HOME,POSTAL,PARCEL:", LabelValue(home, Column("CityZip"), withState, state, withCountry, country));
  const std::string bCity = Column("BCity"), bState = Column("BState"), bZip = Column("BZip"),
                    bCountry = Column("BCountry");
  const std::vector<std::string> work = LinesOf(Column("BAddress"));
  if (HasAddress(work, bCity, bState, bZip))
    card.Add("ADR;TYPE=WORK,POSTAL,PARCEL:", AddressValue(work, bCity, bState, bZip, bCountry));
  card.Add("LABEL;TYPE=WORK,POSTAL,PARCEL:",
           LabelValue(work, Column("BCityZip"), withState, bState, withCountry, bCountry));

  // These lines go through AddText, so an empty column writes no line.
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
  const std::string comment = Column("Comment");
  // A comment of nothing but line breaks writes no NOTE; otherwise its breaks are escaped as \n.
  if (!LinesOf(comment).empty()) card.Add("NOTE:", EscapeCardText(comment));
  card.Add("END:VCARD");
  return card.Take();
}

QString VCardWriter::FileNameOfCurrent(bool lastNameFirst) const {
  const QString last = QString::fromStdString(Column("LName"));
  const QString first = QString::fromStdString(Column("FName"));
  QString name = lastNameFirst ? last + u' ' + first : first + u' ' + last;
  // Slashes become dashes and NUL characters are removed, so the name stays one path part; with
  // the first name empty and lastNameFirst false it is " Doe".
  return name.replace(u'/', u'-').remove(QChar(0));
}

// Walk moves the data set's cursor and leaves it at the end, or at the record where it stopped.
CardWriteResult VCardWriter::Walk(const Progress& progress,
                                  const std::function<bool(const QByteArray&, CardWriteResult&)>& write) {
  CardWriteResult result;
  // total is taken before the walk; progress is asked every 64 records, unnamed ones included.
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
  // Full progress is reported only after a complete walk.
  if (progress && !result.stopped && result.error.isEmpty()) progress(total, total);
  return result;
}

namespace {

// Writes `bytes` to `path` whole or not at all: into "<path>.part" first,
// then renamed over `path`. Unlike QSaveFile it does not sync each file (a
// run of many small files would wait on the disk for every one); the caller
// syncs the folder's file system once at the end.
bool WriteWhole(const QString& path, const QByteArray& bytes, QString& error) {
  // On any failure the .part file is removed, so only whole files carry final names; rename
  // replaces an existing file of that name.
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
  // The folder is opened only for syncfs; if that fails, the files already renamed stay in place
  // unsynced.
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
    // Equal names are numbered within a run: the second "Doe John" becomes "Doe John (2)", the
    // third "Doe John (3)".
    for (int n = 2; used.contains(name); ++n) name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    used.insert(name);
    if (!WriteWhole(dir.filePath(name + QLatin1String(".vcf")), card, r.error)) return false;
    ++r.written;
    r.lastCard = name;
    return true;
  });
  // The folder is synced even after an error or a stop, because the files already renamed stay.
  SyncFolder(folder);
  return result;
}

CardWriteResult VCardWriter::WriteOneFile(const QString& path, const Progress& progress) {
  // QSaveFile replaces `path` only on commit; cancelWriting leaves any earlier file untouched.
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
    // Names the last card written, always in first-last order here.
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
