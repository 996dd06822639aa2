#pragma once
// The display fields of an address record: the list name, the full name
// with civility, the city lines, the chosen address's parts, the default
// telephone and the one-line address of the directory listing. They are
// computed from the record's own columns each time a record is read, so a
// list of any length costs only the rows it shows.

#include <array>
#include <functional>
#include <string>

#include "engine/components/DataSet.h"

namespace vesk {

// The width of each display field, in characters.
struct DisplayFieldSpec {
  const char* name;
  int width;
};
inline constexpr std::array<DisplayFieldSpec, 12> kDisplayFields{{
    {"CityZip", 50},
    {"FullName", 45},
    {"FirstLast", 40},
    {"CompName", 40},
    {"AfCountry", 40},
    {"AfCity", 40},
    {"AfZip", 20},
    {"AfState", 20},
    {"BCityZip", 50},
    {"AfCityZip", 50},
    {"OnePhone", 20},
    {"LineAddress", 200},
}};

// What the display depends on beyond the record.
struct DisplayState {
  // Names before companies in the list name (off in the company search mode).
  bool namesFirst = true;
  // The directory listing is being printed: only then is LineAddress built.
  bool listingMode = false;
  // The list name of a record with neither names nor company.
  std::function<std::string()> noNameText;
};

// Computes the display fields of one data set's current record. The data set
// must have the address columns; display fields it lacks (the address table
// carries only FirstLast and CompName) are skipped. Field objects are looked
// up once per open of the data set, never per record.
class DisplayFieldCalculator {
 public:
  DisplayFieldCalculator(TDataSet& dataSet, const DisplayState& state);

  // The data set's OnCalcFields handler.
  void Calculate();
  // Forgets the field objects; call when the data set closes.
  void Unbind() { bound_ = false; }

 private:
  void Bind();

  TDataSet& dataSet_;
  const DisplayState& state_;
  bool bound_ = false;
  struct Columns {
    TField *lName, *fName, *company, *title, *city, *state, *zip, *country;
    TField *bCity, *bState, *bZip, *bCountry, *hPhone, *wPhone, *mPhone;
    TField *address, *bAddress, *opCivil, *opState, *opCountry, *opFirstLast, *opCityZip, *opOnePhone, *addressIsHome;
  } in_{};
  std::array<TField*, kDisplayFields.size()> out_{};
};

// `text` cut to at most `characters` UTF-8 characters, never inside one.
[[nodiscard]] std::string CutToCharacters(std::string text, int characters);

}  // namespace vesk
