/*
 * Recognises the header line of a delimited address export and proposes a column for each of its
 * fields. RecogniseHeader splits the first line with each candidate delimiter and looks every
 * trimmed, lower-cased field up in each program's table from Programs(). For the first program
 * only, it falls back to NumberedMarker for numbered columns. The pairing of delimiter and program
 * that knows the most names, at least kLeastKnownNames, wins. PhoneColumnOfType stands apart and
 * maps a phone type text to a column.
 */
#include "data/KnownHeaders.h"

#include <QRegularExpression>
#include <array>
#include <map>

#include "data/DelimitedText.h"

namespace vesk {
namespace {

// Several header names may lead to one column (three street lines all give BAddress); keys must be
// lower case, since RecogniseHeader lower-cases each field before looking it up.
struct Program {
  const char* name;
  std::map<QString, QString> columns;  // lower-case header name -> column or marker
};

// Built once on the first call and kept for the program's life; the array's order is the order in
// which programs are tried, which decides ties.
const std::array<Program, 3>& Programs() {
  static const std::array<Program, 3> programs{{
      {"Google",
       {{"given name", "FName"},
        {"family name", "LName"},
        {"name prefix", "Title"},
        {"birthday", "Appointment"},
        {"notes", "Comment"},
        {"organization 1 - name", "Company"},
        {"organization 1 - title", "Function"},
        {"organization 1 - department", "Role"},
        {"website 1 - value", "URL"}}},
      {"Outlook",
       {{"first name", "FName"},
        {"last name", "LName"},
        {"title", "Title"},
        {"company", "Company"},
        {"job title", "Function"},
        {"department", "Role"},
        {"business street", "BAddress"},
        {"business street 2", "BAddress"},
        {"business street 3", "BAddress"},
        {"business city", "BCity"},
        {"business state", "BState"},
        {"business postal code", "BZip"},
        {"business country/region", "BCountry"},
        {"business country", "BCountry"},
        {"home street", "Address"},
        {"home street 2", "Address"},
        {"home street 3", "Address"},
        {"home city", "City"},
        {"home state", "State"},
        {"home postal code", "Zip"},
        {"home country/region", "Country"},
        {"home country", "Country"},
        {"business fax", "WFax"},
        {"business phone", "WPhone"},
        {"home fax", "Fax"},
        {"home phone", "HPhone"},
        {"mobile phone", "MPhone"},
        {"e-mail address", "Email1"},
        {"e-mail 2 address", "Email2"},
        {"e-mail 3 address", "WEmail"},
        {"web page", "URL"},
        {"birthday", "Appointment"},
        {"notes", "Comment"}}},
      {"Thunderbird",
       {{"first name", "FName"},
        {"last name", "LName"},
        {"primary email", "Email1"},
        {"secondary email", "Email2"},
        {"work phone", "WPhone"},
        {"home phone", "HPhone"},
        {"fax number", "Fax"},
        {"mobile number", "MPhone"},
        {"home address", "Address"},
        {"home address 2", "Address"},
        {"home address2", "Address"},
        {"home city", "City"},
        {"home state", "State"},
        {"home zipcode", "Zip"},
        {"home country", "Country"},
        {"work address", "BAddress"},
        {"work address 2", "BAddress"},
        {"work address2", "BAddress"},
        {"work city", "BCity"},
        {"work state", "BState"},
        {"work zipcode", "BZip"},
        {"work zip", "BZip"},
        {"work country", "BCountry"},
        {"job title", "Function"},
        {"department", "Role"},
        {"organization", "Company"},
        {"web page 1", "BURL"},
        {"web page 2", "URL"},
        {"birth year", "@BirthYear"},
        {"birth month", "@BirthMonth"},
        {"birth day", "@BirthDay"},
        {"notes", "Comment"},
        {"vorname", "FName"},
        {"nachname", "LName"},
        {QString::fromUtf8("primäre e-mail-adresse"), "Email1"},
        {QString::fromUtf8("sekundäre e-mail-adresse"), "Email2"},
        {"tel. dienstlich", "WPhone"},
        {"tel. privat", "HPhone"},
        {"fax-nummer", "Fax"},
        {"mobil-tel.-nr.", "MPhone"},
        {"privat: adresse", "Address"},
        {"privat: adresse 2", "Address"},
        {"privat: ort", "City"},
        {"privat: bundesland", "State"},
        {"privat: plz", "Zip"},
        {"privat: land", "Country"},
        {"dienstlich: adresse", "BAddress"},
        {"dienstlich: adresse 2", "BAddress"},
        {"dienstlich: ort", "BCity"},
        {"dienstlich: bundesland", "BState"},
        {"dienstlich: plz", "BZip"},
        {"dienstlich: land", "BCountry"},
        {"arbeitstitel", "Function"},
        {"abteilung", "Role"},
        {"organisation", "Company"},
        {"webseite 1", "BURL"},
        {"webseite 2", "URL"},
        {"geburtsjahr", "@BirthYear"},
        {"geburtsmonat", "@BirthMonth"},
        {"geburtstag", "@BirthDay"},
        {"notizen", "Comment"}}},
  }};
  return programs;
}

// Google's numbered e-mail, phone and address columns: "E-mail 2 - Type"
// -> "@EmailType2", "Address 1 - City" -> "@Address1:City".
QString NumberedMarker(const QString& name) {
  // The patterns are lower case and matched as they are, so `name` must come lower-cased, as
  // RecogniseHeader passes it.
  static const QRegularExpression addressPattern(
      QStringLiteral("^address (\\d+) - (type|street|city|region|postal code|country)$"));
  const QRegularExpressionMatch address = addressPattern.match(name);
  if (address.hasMatch()) {
    const QString part = address.captured(2);
    // "address 2 - type" gives "@AddressType2"; every other captured part is one of the five keys
    // below, so columns.at cannot fail.
    if (part == u"type") return QStringLiteral("@AddressType") + address.captured(1);
    static const std::map<QString, QString> columns{{"street", "Address"}, {"city", "City"}, {"region", "State"},
                                                    {"postal code", "Zip"}, {"country", "Country"}};
    return QStringLiteral("@Address") + address.captured(1) + u':' + columns.at(part);
  }
  // Any name that is neither a numbered address nor a numbered e-mail or phone column gives an
  // empty marker, which the caller counts as unknown.
  static const QRegularExpression pattern(QStringLiteral("^(e-mail|phone) (\\d+) - (type|value)$"));
  const QRegularExpressionMatch match = pattern.match(name);
  if (!match.hasMatch()) return {};
  const QString kind = match.captured(1) == u"phone" ? QStringLiteral("Phone") : QStringLiteral("Email");
  // "phone 3 - value" gives "@Phone3" and "e-mail 1 - type" gives "@EmailType1": the type word
  // goes before the number, a value takes none.
  return u'@' + kind + (match.captured(3) == u"type" ? QStringLiteral("Type") : QString()) + match.captured(2);
}

// Lines with fewer known names are taken for data.
constexpr int kLeastKnownNames = 3;

}  // namespace

std::optional<RecognisedHeader> RecogniseHeader(QStringView text) {
  qsizetype end = 0;
  while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
  const QStringView firstLine = text.first(end);
  std::optional<RecognisedHeader> best;
  // Starting one below kLeastKnownNames means a candidate must know at least three names to be
  // kept; with none kept the result stays empty.
  int bestKnown = kLeastKnownNames - 1;
  // Every delimiter is tried with every program. For "First Name;Last Name;Company" a comma leaves
  // one unknown field, while a semicolon gives the second program three known names and the third
  // two, so the second program with ';' wins.
  for (const QChar delimiter : {QChar(u','), QChar(u';'), QChar(u'\t')}) {
    const QList<TextRecord> records = SplitRecords(firstLine, delimiter);
    if (records.isEmpty()) continue;
    for (const Program& program : Programs()) {
      RecognisedHeader header{QString::fromLatin1(program.name), delimiter, {}};
      int known = 0;
      for (const TextField& field : records.first().fields) {
        // Names are compared without surrounding spaces and without case, matching the lower-case
        // keys of the tables.
        const QString name = field.text.trimmed().toLower();
        QString column;
        if (const auto found = program.columns.find(name); found != program.columns.end()) {
          column = found->second;
        } else if (header.program == u"Google") {
          column = NumberedMarker(name);
        }
        if (!column.isEmpty()) ++known;
        // One entry per field, "-" for an unknown one, so the assignment's positions match the
        // line's fields.
        header.assignment.append(column.isEmpty() ? QStringLiteral("-") : column);
      }
      // The strict comparison keeps the earlier candidate on a tie, so ',' beats ';', ';' beats a
      // tab, and an earlier program beats a later one.
      if (known > bestKnown) {
        bestKnown = known;
        best = std::move(header);
      }
    }
  }
  return best;
}

// Lower-cases the type and drops '*' and spaces, then tests the most specific words first: "* Work
// Fax" becomes "workfax" and gives WFax, which the later "work" test would have turned into
// WPhone. A type matching none gives an empty string.
QString PhoneColumnOfType(const QString& type) {
  QString key = type.toLower();
  key.remove(u'*').remove(u' ');
  if (key.contains(QLatin1String("mobile")) || key.contains(QLatin1String("cell"))) return QStringLiteral("MPhone");
  if (key.contains(QLatin1String("workfax"))) return QStringLiteral("WFax");
  if (key.contains(QLatin1String("homefax")) || key == u"fax") return QStringLiteral("Fax");
  if (key.contains(QLatin1String("work"))) return QStringLiteral("WPhone");
  if (key.contains(QLatin1String("home"))) return QStringLiteral("HPhone");
  return {};
}

}  // namespace vesk
