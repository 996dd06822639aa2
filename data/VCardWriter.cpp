#include "data/VCardWriter.h"

#include <QDir>
#include <QSaveFile>
#include <QSet>

#include "data/VCardText.h"

namespace vesk {

namespace {

QString Column(const TDataSet& records, const char* name) {
  const TField* field = records.FindField(name);
  return field ? QString::fromStdString(field->AsString()) : QString();
}

bool Flag(const TDataSet& records, const char* name) {
  const TField* field = records.FindField(name);
  return field && !field->IsNull() && field->AsBoolean();
}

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
bool HasAddress(const QStringList& lines, const TDataSet& records, const char* city, const char* state,
                const char* zip) {
  return !lines.isEmpty() || !Column(records, city).isEmpty() || !Column(records, state).isEmpty() ||
         !Column(records, zip).isEmpty();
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

QByteArray VCardWriter::CardOfCurrent() const {
  const TDataSet& r = records_;
  const QString last = Column(r, "LName");
  const QString first = Column(r, "FName");
  if (last.isEmpty() && first.isEmpty()) return {};
  const QString title = Column(r, "Title");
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
  QString formatted = Flag(r, "OpCivil") && !title.isEmpty() ? title + u' ' : QString();
  formatted += Column(r, "OpFirstLast") == u"1" ? first + u' ' + last : last + u' ' + first;
  card.Add("FN:", EscapeCardText(formatted.trimmed()));
  const TField* appointment = r.FindField("Appointment");
  if (appointment && !appointment->IsNull() && Flag(r, "IsBirthday"))
    card.Add("BDAY:", QString::fromStdString(appointment->AsString()));
  card.AddText("ORG:", Column(r, "Company"));
  card.AddText("TITLE:", Column(r, "Function"));
  card.AddText("ROLE:", Column(r, "Role"));

  const bool withState = Flag(r, "OpState") && Column(r, "OpCityZip") == u"0";
  const bool withCountry = Flag(r, "OpCountry");
  const QStringList home = LinesOf(Column(r, "Address"));
  if (HasAddress(home, r, "City", "State", "Zip"))
    card.Add("ADR;TYPE=HOME,POSTAL,PARCEL:",
             AddressValue(home, Column(r, "City"), Column(r, "State"), Column(r, "Zip"), Column(r, "Country")));
  card.Add("LABEL;TYPE=HOME,POSTAL,PARCEL:",
           LabelValue(home, Column(r, "CityZip"), withState, Column(r, "State"), withCountry, Column(r, "Country")));
  const QStringList work = LinesOf(Column(r, "BAddress"));
  if (HasAddress(work, r, "BCity", "BState", "BZip"))
    card.Add("ADR;TYPE=WORK,POSTAL,PARCEL:",
             AddressValue(work, Column(r, "BCity"), Column(r, "BState"), Column(r, "BZip"), Column(r, "BCountry")));
  card.Add("LABEL;TYPE=WORK,POSTAL,PARCEL:", LabelValue(work, Column(r, "BCityZip"), withState, Column(r, "BState"),
                                                        withCountry, Column(r, "BCountry")));

  card.AddText("TEL;TYPE=HOME:", Column(r, "HPhone"));
  card.AddText("TEL;TYPE=WORK:", Column(r, "WPhone"));
  card.AddText("TEL;TYPE=CELL:", Column(r, "MPhone"));
  card.AddText("TEL;TYPE=HOME,FAX:", Column(r, "Fax"));
  card.AddText("TEL;TYPE=WORK,FAX:", Column(r, "WFax"));
  card.AddText("EMAIL;TYPE=PREF,INTERNET:", Column(r, "Email1"));
  card.AddText("EMAIL;TYPE=INTERNET:", Column(r, "Email2"));
  card.AddText("EMAIL;TYPE=WORK:", Column(r, "WEmail"));
  card.AddText("URL;TYPE=HOME:", Column(r, "URL"));
  card.AddText("URL;TYPE=WORK:", Column(r, "BURL"));
  const QString comment = Column(r, "Comment");
  if (!LinesOf(comment).isEmpty()) card.Add("NOTE:", EscapeCardText(comment));
  card.Add("END:VCARD", {});
  return card.Take();
}

QString VCardWriter::FileNameOfCurrent(bool lastNameFirst) const {
  const QString last = Column(records_, "LName");
  const QString first = Column(records_, "FName");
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

CardWriteResult VCardWriter::WriteFiles(const QString& folder, bool lastNameFirst, const Progress& progress) {
  if (!QDir().mkpath(folder)) {
    CardWriteResult result;
    result.error = QStringLiteral("%1: the folder cannot be made").arg(folder);
    return result;
  }
  const QDir dir(folder);
  QSet<QString> used;
  return Walk(progress, [&](const QByteArray& card, CardWriteResult& result) {
    const QString base = FileNameOfCurrent(lastNameFirst);
    QString name = base;
    for (int n = 2; used.contains(name); ++n) name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    used.insert(name);
    QSaveFile file(dir.filePath(name + QLatin1String(".vcf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(card) != card.size() || !file.commit()) {
      result.error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
      return false;
    }
    ++result.written;
    result.lastCard = name;
    return true;
  });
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
