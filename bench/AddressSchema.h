#pragma once
// The address table both stores are measured on: its 48 columns in file
// order and its four indexes, described once so that our engine and SQLite
// get the same shape.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk::bench {

enum class ColumnKind { AutoInc, Text, Date, Integer, Boolean, Memo };

struct AddressColumn {
  const char* name;
  ColumnKind kind;
  uint8_t width;  // maximum characters of a text column, 0 otherwise
};

constexpr size_t kAddressColumnCount = 48;
inline constexpr std::array<AddressColumn, kAddressColumnCount> kAddressColumns = {{
    {"ZIndex", ColumnKind::AutoInc, 0},     {"LName", ColumnKind::Text, 40},
    {"FName", ColumnKind::Text, 40},        {"Company", ColumnKind::Text, 40},
    {"Title", ColumnKind::Text, 50},        {"FullTitle", ColumnKind::Text, 80},
    {"City", ColumnKind::Text, 40},         {"State", ColumnKind::Text, 20},
    {"Zip", ColumnKind::Text, 20},          {"Country", ColumnKind::Text, 40},
    {"Email1", ColumnKind::Text, 45},       {"Email2", ColumnKind::Text, 45},
    {"HPhone", ColumnKind::Text, 20},       {"MPhone", ColumnKind::Text, 20},
    {"Fax", ColumnKind::Text, 20},          {"URL", ColumnKind::Text, 60},
    {"Function", ColumnKind::Text, 60},     {"Role", ColumnKind::Text, 40},
    {"BCity", ColumnKind::Text, 40},        {"BState", ColumnKind::Text, 20},
    {"BZip", ColumnKind::Text, 20},         {"BCountry", ColumnKind::Text, 40},
    {"WEmail", ColumnKind::Text, 45},       {"WPhone", ColumnKind::Text, 20},
    {"WFax", ColumnKind::Text, 20},         {"BURL", ColumnKind::Text, 60},
    {"AppNote", ColumnKind::Text, 60},      {"CreationDate", ColumnKind::Date, 0},
    {"Category", ColumnKind::Text, 25},     {"Appointment", ColumnKind::Date, 0},
    {"Days", ColumnKind::Integer, 0},       {"Marked", ColumnKind::Boolean, 0},
    {"OpCivil", ColumnKind::Boolean, 0},    {"OpState", ColumnKind::Boolean, 0},
    {"OpCountry", ColumnKind::Boolean, 0},  {"OpFirstLast", ColumnKind::Text, 1},
    {"OpCityZip", ColumnKind::Text, 1},     {"OpCompName", ColumnKind::Text, 1},
    {"OpOnePhone", ColumnKind::Text, 1},    {"AddressIsHome", ColumnKind::Text, 1},
    {"IsBirthday", ColumnKind::Boolean, 0}, {"Delete", ColumnKind::Boolean, 0},
    {"Address", ColumnKind::Text, 100},     {"MAddress", ColumnKind::Memo, 0},
    {"BAddress", ColumnKind::Text, 100},    {"MBAddress", ColumnKind::Memo, 0},
    {"Comment", ColumnKind::Memo, 0},       {"Test", ColumnKind::Text, 10},
}};

constexpr const char* kAddressTable = "GAddress";
// 0-based position of a column, resolved while compiling (a misspelt name
// does not compile).
consteval size_t Column(std::string_view name) {
  for (size_t i = 0; i < kAddressColumns.size(); ++i) {
    if (name == kAddressColumns[i].name) return i;
  }
  throw "no such address column";
}
constexpr size_t kColZIndex = Column("ZIndex");
constexpr size_t kColLName = Column("LName");
constexpr size_t kColFName = Column("FName");
constexpr size_t kColCompany = Column("Company");
constexpr size_t kColCity = Column("City");

// The case-insensitive secondary indexes, each on the column of the same name.
struct NameIndex {
  const char* name;
  size_t column;
};
constexpr std::array<NameIndex, 3> kNameIndexes = {{
    {"CompanyIndex", kColCompany},
    {"FNameIndex", kColFName},
    {"LNameIndex", kColLName},
}};
// The unique primary key, in key order.
constexpr std::array<size_t, 4> kPrimaryKeyColumns = {kColZIndex, kColLName, kColFName, kColCompany};

}  // namespace vesk::bench
