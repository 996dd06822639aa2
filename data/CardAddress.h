#pragma once
// An address record made from one card: the columns it fills, as they will
// be stored (new-record defaults in the columns the card leaves empty, the
// import category, the address memos following the addresses), and what
// went wrong while converting it.

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/DatMod.h"
#include "data/VCardParser.h"

namespace vesk {

// The columns an imported card fills, in the order the preview shows them.
enum class CardColumn : uint8_t {
  LName, FName, Title, OpCivil, OpFirstLast, Company, Function, Role,
  Address, City, State, Zip, Country, BAddress, BCity, BState, BZip, BCountry,
  HPhone, WPhone, MPhone, Fax, WFax, Email1, Email2, WEmail, URL, BURL,
  Appointment, IsBirthday, Comment, Category, MAddress, MBAddress,
  OpState, OpCountry, AddressIsHome, OpCityZip, OpCompName, OpOnePhone, Marked,
};
inline constexpr std::array<const char*, 41> kCardColumnNames{
    "LName", "FName", "Title", "OpCivil", "OpFirstLast", "Company", "Function", "Role",
    "Address", "City", "State", "Zip", "Country", "BAddress", "BCity", "BState", "BZip", "BCountry",
    "HPhone", "WPhone", "MPhone", "Fax", "WFax", "Email1", "Email2", "WEmail", "URL", "BURL",
    "Appointment", "IsBirthday", "Comment", "Category", "MAddress", "MBAddress",
    "OpState", "OpCountry", "AddressIsHome", "OpCityZip", "OpCompName", "OpOnePhone", "Marked"};
static_assert(kCardColumnNames.size() == static_cast<size_t>(CardColumn::Marked) + 1);

// The filled columns of one record (UTF-8 text as the field takes it:
// dates "yyyy-mm-dd", booleans "True"/"False", lines joined by CR LF).
class CardRow {
 public:
  [[nodiscard]] const std::string& Get(CardColumn column) const;
  void Set(CardColumn column, std::string value);
  void Reserve(size_t columns) { values_.reserve(columns); }
  [[nodiscard]] const std::vector<std::pair<CardColumn, std::string>>& Values() const { return values_; }

 private:
  std::vector<std::pair<CardColumn, std::string>> values_;
};

// The country table's spellings, looked up by what cards give.
class CountryNames {
 public:
  explicit CountryNames(QStringList names = {}) : names_(std::move(names)) {}
  // The entry equal to `country` ignoring case, else the first entry that
  // begins with it; `country` itself when none does.
  [[nodiscard]] QString SpellingOf(const QString& country) const;

 private:
  QStringList names_;
  mutable QHash<QString, QString> found_;  // cards repeat their countries
};

// What the conversion takes from the address book.
struct CardImportContext {
  NewRecordValues defaults;   // the new-record defaults; its country fills empty countries
  CountryNames countries;     // the country table, to take its spelling of a card's country
  QString category;           // the import category
  std::vector<int> sizes;     // per CardColumn, the bytes a text column holds (0: no limit)
};

// The columns `card` fills, with the new-record defaults in the columns
// that depend on the card (countries, OpCivil, OpFirstLast). `where` starts
// every problem ("file, line N").
[[nodiscard]] CardRow AddressOfCard(const Card& card, const CardImportContext& context, const QString& where,
                                    QStringList& problems);
// The columns every record of an import gets alike: the other new-record
// defaults and the import category. A record is stored as both rows give it.
[[nodiscard]] CardRow CommonColumns(const CardImportContext& context);

// The text column sizes of the address table, per CardColumn.
[[nodiscard]] std::vector<int> CardColumnSizes();

}  // namespace vesk
