/*
 * Turns one parsed card into the columns of an address record. AddressOfCard feeds each property,
 * in card order, to a RowBuilder. The builder's Read sorts each property into columns, mostly
 * keeping the first value a column gets. Finish then reads the formatted name, fills the
 * card-dependent new-record defaults into columns still empty, cuts texts to the column sizes and
 * copies the addresses into their memos. CardRow keeps the filled columns as an ordered list of
 * pairs, and CountryNames maps a card's country to the table's spelling, caching each answer.
 */
#include "data/CardAddress.h"

#include <QDate>
#include <algorithm>

#include "data/Installation.h"
#include "data/VCardText.h"
#include "engine/components/SchemaFile.h"

namespace vesk {

namespace {

// Returned by reference from CardRow::Get for an absent column, so it needs static lifetime.
const std::string kEmpty;

std::string Utf8(const QString& text) { return text.toStdString(); }
QString Text(const std::string& text) { return QString::fromStdString(text); }

// Part `index` of a structured value split at its semicolons, unescaped and
// trimmed; empty when the value has fewer parts.
QString Part(const QList<QStringView>& parts, qsizetype index) {
  // Example: for "Richter;James" index 1 gives "James" and index 4 gives an empty string.
  return index < parts.size() ? UnescapeCardText(parts[index]).trimmed() : QString();
}

// A part that may hold a list ("Richter,James"), its items joined by a blank.
QString ListPart(const QList<QStringView>& parts, qsizetype index) {
  if (index >= parts.size()) return QString();
  const QList<QStringView> items = SplitCardValue(parts[index], u',');
  // A single item is returned as it is, even when empty; with several, empty items are dropped, so
  // "James,,Paul" gives "James Paul".
  if (items.size() == 1) return UnescapeCardText(items[0]).trimmed();
  QStringList texts;
  for (const QStringView item : items) {
    const QString text = UnescapeCardText(item).trimmed();
    if (!text.isEmpty()) texts.append(text);
  }
  return texts.join(u' ');
}

// The lines of `text`, whatever ends them (CR LF, LF or CR).
QStringList SplitLines(QString text) {
  // CR LF is replaced first so it becomes one line break, not two; a lone CR is then turned into
  // LF.
  return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n').split(u'\n');
}

// The lines of the address parts of an ADR value: post-office box, extended
// address, street, each possibly a list or several lines.
QString AddressLines(const QList<QStringView>& parts) {
  QStringList lines;
  // Only parts 0 to 2 are address lines; parts 3 to 6 are read by ReadAddress. Blank lines are
  // dropped, so ";Floor 2;Main St 5,Back" gives "Floor 2\r\nMain St 5\r\nBack".
  for (qsizetype i = 0; i < 3 && i < parts.size(); ++i) {
    for (const QStringView item : SplitCardValue(parts[i], u',')) {
      for (const QString& line : SplitLines(UnescapeCardText(item))) {
        if (!line.trimmed().isEmpty()) lines.append(line.trimmed());
      }
    }
  }
  return lines.join(QStringLiteral("\r\n"));
}

// "yyyy-mm-dd" of a date in the basic (19800322) or extended (1980-03-22)
// form, a time after "T" ignored; empty when it is no whole date.
QString BirthdayOf(const QString& value) {
  QString date = value.trimmed();
  // Example: "1980-03-22T10:00" is cut to "1980-03-22", and "19800322" has 8 characters and is
  // read in the basic form; both give "1980-03-22". Any other length is tried in the extended
  // form.
  if (const qsizetype t = date.indexOf(u'T'); t >= 0) date.truncate(t);
  const QDate parsed = QDate::fromString(date, date.size() == 8 ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyyy-MM-dd"));
  return parsed.isValid() ? parsed.toString(Qt::ISODate) : QString();
}

// Collects one card's columns into row_: Read once per property, then Finish once, which moves the
// row out. line_ holds the line being read so that Problem can name it.
class RowBuilder {
 public:
  RowBuilder(const CardImportContext& context, const QString& where, QStringList& problems)
      : context_(context), where_(where), problems_(problems) {
    row_.Reserve(12);
  }

  void Read(const CardProperty& property) {
    line_ = property.line;
    const CardName name = property.name;
    const unsigned types = property.types;
    if (name == CardName::N) {
      // Only the first N property counts; a later one is ignored entirely.
      if (hasName_) return;
      hasName_ = true;
      const QList<QStringView> parts = SplitCardValue(property.value, u';');
      SetText(CardColumn::LName, ListPart(parts, 0));
      const QString given = ListPart(parts, 1);
      const QString additional = ListPart(parts, 2);
      // "Richter;James;Paul;Dr." gives LName "Richter", FName "James Paul" and Title "Dr."; when
      // either given or additional name is empty, the other stands alone with no blank.
      SetText(CardColumn::FName, given.isEmpty() || additional.isEmpty() ? given + additional : given + u' ' + additional);
      SetText(CardColumn::Title, ListPart(parts, 3));
    } else if (name == CardName::FN) {
      // Kept aside rather than stored: ReadFormattedName uses it in Finish, once every N value is
      // known. A later FN replaces an earlier one.
      formattedName_ = UnescapeCardText(property.value).simplified();
    } else if (name == CardName::BDAY) {
      const QString date = BirthdayOf(property.value);
      if (date.isEmpty()) {
        // Nothing is stored, so a later BDAY can still fill the date.
        Problem("Appointment", property.value, QStringLiteral("unreadable birthday, left empty"));
        return;
      }
      // Date and flag are set together, and only for a readable date.
      SetFirst(CardColumn::Appointment, date);
      SetFirst(CardColumn::IsBirthday, QStringLiteral("True"));
    } else if (name == CardName::ORG) {
      // Only the first part, the organisation name, is kept; units after a semicolon are dropped.
      SetFirst(CardColumn::Company, Part(SplitCardValue(property.value, u';'), 0));
    } else if (name == CardName::TITLE) {
      SetFirst(CardColumn::Function, UnescapeCardText(property.value));
    } else if (name == CardName::ROLE) {
      SetFirst(CardColumn::Role, UnescapeCardText(property.value));
    } else if (name == CardName::ADR) {
      // A work-typed address fills the business columns, any other the home ones.
      ReadAddress(property.value, (types & kCardWork) != 0);
    } else if (name == CardName::TEL) {
      QString number = UnescapeCardText(property.value).trimmed();
      // The prefix is matched in any case: "TEL:+4930123" becomes "+4930123".
      if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) number = number.mid(4);
      // Fax wins over the other types, then cell, then work; an untyped number goes to HPhone.
      // Each column keeps its first number, so a second home number is lost.
      if (types & kCardFax) SetFirst(types & kCardWork ? CardColumn::WFax : CardColumn::Fax, number);
      else if (types & kCardCell) SetFirst(CardColumn::MPhone, number);
      else if (types & kCardWork) SetFirst(CardColumn::WPhone, number);
      else SetFirst(CardColumn::HPhone, number);
    } else if (name == CardName::EMAIL) {
      const QString address = UnescapeCardText(property.value).trimmed();
      // A preferred address takes Email1 while it is empty. Any other takes Email2 while that is
      // empty, else Email1, so two plain addresses land in Email2 and then Email1.
      if (types & kCardWork) SetFirst(CardColumn::WEmail, address);
      else if ((types & kCardPref) && Empty(CardColumn::Email1)) SetFirst(CardColumn::Email1, address);
      else SetFirst(Empty(CardColumn::Email2) ? CardColumn::Email2 : CardColumn::Email1, address);
    } else if (name == CardName::URL) {
      SetFirst(types & kCardWork ? CardColumn::BURL : CardColumn::URL, UnescapeCardText(property.value).trimmed());
    } else if (name == CardName::NOTE) {
      // Line ends become CR LF, blank notes are skipped, and several NOTE properties are appended
      // to Comment, one per line.
      const QString note = SplitLines(UnescapeCardText(property.value)).join(QLatin1String("\r\n"));
      if (note.trimmed().isEmpty()) return;
      const std::string& earlier = row_.Get(CardColumn::Comment);
      row_.Set(CardColumn::Comment, earlier.empty() ? Utf8(note) : earlier + "\r\n" + Utf8(note));
    }
  }

  CardRow Finish(int cardLine) {
    line_ = cardLine;
    // Read before the defaults, so the OpCivil and OpFirstLast it sets survive; the defaults fill
    // only empty columns.
    ReadFormattedName();
    const NewRecordValues& d = context_.defaults;
    // Home and business country both default to the same new-record country.
    for (const auto& [column, value] : std::initializer_list<std::pair<CardColumn, std::string>>{
             {CardColumn::Country, d.defaultCountry}, {CardColumn::BCountry, d.defaultCountry},
             {CardColumn::OpCivil, d.civil ? "True" : "False"}, {CardColumn::OpFirstLast, d.firstLast}}) {
      if (Empty(column)) row_.Set(column, value);
    }
    // Cutting before the memo copy means MAddress and MBAddress receive the addresses already cut.
    FitToSizes();
    // The memos hold the addresses whole, as the main window keeps them.
    if (!Empty(CardColumn::Address)) row_.Set(CardColumn::MAddress, row_.Get(CardColumn::Address));
    if (!Empty(CardColumn::BAddress)) row_.Set(CardColumn::MBAddress, row_.Get(CardColumn::BAddress));
    // row_ is moved out, so a builder yields one row only.
    return std::move(row_);
  }

 private:
  bool Empty(CardColumn column) const { return row_.Get(column).empty(); }
  void SetText(CardColumn column, const QString& value) {
    // Empty values are never stored, so the column stays absent rather than holding an empty
    // string.
    if (!value.isEmpty()) row_.Set(column, Utf8(value));
  }
  // A column takes the first value a card gives it.
  void SetFirst(CardColumn column, const QString& value) {
    if (Empty(column)) SetText(column, value);
  }
  void Problem(const char* column, const QString& value, const QString& what) {
    // The text holds where_, the current property's line (the card's line during Finish), the
    // column name, the value and the problem.
    problems_.append(QStringLiteral("%1, line %2, column %3: %4 — %5").arg(where_).arg(line_).arg(QLatin1String(column), value, what));
  }

  void ReadAddress(const QString& value, bool work) {
    const CardColumn lines = work ? CardColumn::BAddress : CardColumn::Address;
    // Only the first address of each kind is read.
    if (readAddress_[work ? 1 : 0]) return;
    readAddress_[work ? 1 : 0] = true;
    const QList<QStringView> parts = SplitCardValue(value, u';');
    SetText(lines, AddressLines(parts));
    SetText(work ? CardColumn::BCity : CardColumn::City, Part(parts, 3));
    SetText(work ? CardColumn::BState : CardColumn::State, Part(parts, 4));
    SetText(work ? CardColumn::BZip : CardColumn::Zip, Part(parts, 5));
    const QString country = Part(parts, 6);
    // The country takes the table's spelling: "germany" or "Germ" becomes "Germany" when the table
    // lists it.
    if (!country.isEmpty()) SetText(work ? CardColumn::BCountry : CardColumn::Country, context_.countries.SpellingOf(country));
  }

  // The formatted name tells whether the title is shown and which name comes
  // first; a card without "N" takes its names from it.
  void ReadFormattedName() {
    if (formattedName_.isEmpty()) return;
    QString rest = formattedName_;
    const QString title = Text(row_.Get(CardColumn::Title));
    if (!title.isEmpty()) {
      // Title "Dr." with FN "Dr. James Richter": the title is shown, OpCivil becomes "True" and
      // rest is "James Richter". A title that does not lead the FN sets "False".
      const bool shown = rest.startsWith(title + u' ');
      if (shown) rest = rest.mid(title.size() + 1);
      row_.Set(CardColumn::OpCivil, shown ? "True" : "False");
    }
    const QString last = Text(row_.Get(CardColumn::LName));
    const QString first = Text(row_.Get(CardColumn::FName));
    if (last.isEmpty() && first.isEmpty()) {
      // An N that filled neither name, with an FN that is only the title, leaves the names empty.
      if (hasName_ && rest.isEmpty()) return;
      const qsizetype blank = rest.lastIndexOf(u' ');
      // The last blank splits rest: "Anna Maria Berg" gives FName "Anna Maria" and LName "Berg",
      // and a single word such as "Berg" fills LName only.
      SetText(CardColumn::FName, blank < 0 ? QString() : rest.left(blank));
      SetText(CardColumn::LName, rest.mid(blank + 1));
      row_.Set(CardColumn::OpFirstLast, "1");
      return;
    }
    if (!first.isEmpty() && !last.isEmpty()) {
      // With both names, whichever leads rest sets the order: "1" for first name first, "0" for
      // last name first. Otherwise the default decides later in Finish.
      if (rest.startsWith(first + u' ')) row_.Set(CardColumn::OpFirstLast, "1");
      else if (rest.startsWith(last + u' ')) row_.Set(CardColumn::OpFirstLast, "0");
    }
  }

  // A text longer than its column is cut at a character and listed.
  void FitToSizes() {
    for (const auto& [column, value] : row_.Values()) {
      // A column beyond the sizes list, or with size 0, has no limit.
      const int size = static_cast<size_t>(column) < context_.sizes.size() ? context_.sizes[static_cast<size_t>(column)] : 0;
      if (size <= 0 || value.size() <= static_cast<size_t>(size)) continue;
      // The cut steps back over UTF-8 continuation bytes so no character is split. With a limit of
      // 5 and "abcdé", the second byte of é is at index 5, so "abcd" is kept.
      size_t cut = static_cast<size_t>(size);
      while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
      Problem(kCardColumnNames[static_cast<size_t>(column)], Text(value),
              QStringLiteral("longer than the column's %1 bytes, cut").arg(size));
      // Cuts are applied after the loop, so the vector being walked does not change under it.
      cuts_.emplace_back(column, value.substr(0, cut));
    }
    for (auto& [column, value] : cuts_) row_.Set(column, std::move(value));
  }

  const CardImportContext& context_;
  const QString& where_;
  QStringList& problems_;
  CardRow row_;
  int line_ = 0;
  bool hasName_ = false;
  bool readAddress_[2] = {false, false};
  QString formattedName_;
  std::vector<std::pair<CardColumn, std::string>> cuts_;
};

}  // namespace

QString CountryNames::SpellingOf(const QString& country) const {
  // Each distinct country is searched once; later calls return the cached spelling, even one left
  // unchanged.
  if (const auto known = found_.constFind(country); known != found_.cend()) return *known;
  QString spelling = country;
  // An exact match ignoring case beats a prefix match, so "Niger" finds "Niger" even when
  // "Nigeria" is listed first.
  const auto equal = std::find_if(names_.cbegin(), names_.cend(), [&](const QString& entry) {
    return entry.compare(country, Qt::CaseInsensitive) == 0;
  });
  if (equal != names_.cend()) {
    spelling = *equal;
  } else {
    for (const QString& entry : names_) {
      if (entry.startsWith(country, Qt::CaseInsensitive)) {
        spelling = entry;
        break;
      }
    }
  }
  found_.insert(country, spelling);
  return spelling;
}

const std::string& CardRow::Get(CardColumn column) const {
  // Linear search. An absent column gives the shared empty string, so Get cannot tell absent from
  // empty.
  for (const auto& [c, value] : values_)
    if (c == column) return value;
  return kEmpty;
}

void CardRow::Set(CardColumn column, std::string value) {
  // An existing column is overwritten in place. A new one is appended, so Values lists columns in
  // the order they were first set.
  for (auto& [c, existing] : values_) {
    if (c == column) {
      existing = std::move(value);
      return;
    }
  }
  values_.emplace_back(column, std::move(value));
}

CardRow AddressOfCard(const Card& card, const CardImportContext& context, const QString& where, QStringList& problems) {
  RowBuilder builder(context, where, problems);
  // Since most columns keep their first value, earlier properties win.
  for (const CardProperty& property : card.properties) builder.Read(property);
  return builder.Finish(card.line);
}

CardRow CommonColumns(const CardImportContext& context) {
  const NewRecordValues& d = context.defaults;
  CardRow row;
  // None of these depend on the card. Booleans are written as "True" or "False", like the card
  // row's.
  row.Set(CardColumn::OpState, d.state ? "True" : "False");
  row.Set(CardColumn::OpCountry, d.country ? "True" : "False");
  row.Set(CardColumn::AddressIsHome, d.addressIsHome);
  row.Set(CardColumn::OpCityZip, d.cityZip);
  row.Set(CardColumn::OpCompName, d.compName);
  row.Set(CardColumn::OpOnePhone, d.onePhone);
  row.Set(CardColumn::Marked, "False");
  // An empty category leaves the column unset.
  if (!context.category.isEmpty()) row.Set(CardColumn::Category, Utf8(context.category));
  return row;
}

std::vector<int> CardColumnSizes() {
  // Sizes come from the built-in GAddress schema. Only string fields get a size, matched by name;
  // every other column stays 0 (no limit).
  const TableSchema schema = ParseSchema(BuiltInSchemas()("GAddress"));
  std::vector<int> sizes(kCardColumnNames.size(), 0);
  for (const FieldDefinition& field : schema.params.fields) {
    if (field.type != kTypeString) continue;
    for (size_t i = 0; i < kCardColumnNames.size(); ++i)
      if (field.name == kCardColumnNames[i]) sizes[i] = field.size;
  }
  return sizes;
}

}  // namespace vesk
