/*
 * Computes an address record's display fields from its own columns whenever the data set asks for
 * calculated values. Calculate binds the column and output field pointers on its first call and
 * keeps them until Unbind. Each value goes out through one setter that skips outputs the data set
 * lacks and cuts the value to its width in kDisplayFields. The rules run in a fixed order: list
 * names, then full name, chosen address, city lines, listing line and phone. A data set without
 * the option columns stops after the list names.
 */
#include "data/DisplayFields.h"

#include <cstddef>

namespace vesk {

namespace {

// These values index both kDisplayFields and out_, so their order must match the array entry for
// entry: kCityZip is 0 for "CityZip" and kLineAddress is 11 for "LineAddress".
enum Out : size_t {
  kCityZip,
  kFullName,
  kFirstLast,
  kCompName,
  kAfCountry,
  kAfCity,
  kAfZip,
  kAfState,
  kBCityZip,
  kAfCityZip,
  kOnePhone,
  kLineAddress
};

// A missing column reads as empty, so the rules run unchanged on data sets that lack some columns.
std::string Text(const TField* field) { return field != nullptr ? field->AsString() : std::string(); }
// True only when the column exists and its value holds a bool that is true; a value of any other
// type counts as false.
bool Flag(const TField* field) {
  if (field == nullptr) return false;
  const FieldValue value = field->AsVariant();
  const bool* flag = std::get_if<bool>(&value);
  return flag != nullptr && *flag;
}

// The address text cut into its lines at each CR LF; a final CR LF ends the
// last line rather than starting an empty one.
template <typename Visit>
void ForEachLine(const std::string& text, Visit visit) {
  // Example: "a\r\n\r\nb" visits "a", "" and "b"; an empty text visits nothing.
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    visit(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return;
    start = end + 2;
  }
}

// The separator goes only between parts, so a leading empty part leaves the line empty and adds no
// separator.
void AppendPart(std::string& line, const char* separator, const std::string& part) {
  if (!line.empty()) line += separator;
  line += part;
}

}  // namespace

// Continuation bytes are skipped, so only lead bytes are counted; the cut falls at the lead byte
// of character number characters+1. Example: "éa" (C3 A9 61) cut to 1 is resized to 2 bytes, "é".
std::string CutToCharacters(std::string text, int characters) {
  int seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte of the character before
    if (seen == characters) {
      text.resize(i);
      break;
    }
    ++seen;
  }
  return text;
}

DisplayFieldCalculator::DisplayFieldCalculator(TDataSet& dataSet, const DisplayState& state)
    : dataSet_(dataSet), state_(state) {}

void DisplayFieldCalculator::Bind() {
  auto find = [&](const char* name) { return dataSet_.FindField(name); };
  // The brace list fills the members of Columns in their declared order, so both must change
  // together.
  in_ = Columns{find("LName"),       find("FName"),     find("Company"),    find("Title"),        find("City"),
                find("State"),       find("Zip"),       find("Country"),    find("BCity"),        find("BState"),
                find("BZip"),        find("BCountry"),  find("HPhone"),     find("WPhone"),       find("MPhone"),
                find("Address"),     find("BAddress"),  find("OpCivil"),    find("OpState"),      find("OpCountry"),
                find("OpFirstLast"), find("OpCityZip"), find("OpOnePhone"), find("AddressIsHome")};
  for (size_t i = 0; i < kDisplayFields.size(); ++i) {
    TField* field = dataSet_.FindField(kDisplayFields[i].name);
    // Only calculated fields are kept as outputs, so a stored column with a display name is never
    // written.
    out_[i] = field != nullptr && field->Calculated() ? field : nullptr;
  }
  bound_ = true;
}

void DisplayFieldCalculator::Calculate() {
  if (!bound_) Bind();
  auto set = [&](Out which, const std::string& value) {
    if (TField* field = out_[which]) field->SetAsString(CutToCharacters(value, kDisplayFields[which].width));
  };

  const std::string lName = Text(in_.lName);
  const std::string fName = Text(in_.fName);
  const std::string company = Text(in_.company);

  // 1-2: the list name.
  // Later rules read the fields as stored, cut to their widths.
  auto width = [](Out which) { return kDisplayFields[which].width; };
  const std::string firstLast =
      lName.empty() && fName.empty() ? std::string() : CutToCharacters(lName + " " + fName, width(kFirstLast));
  set(kFirstLast, firstLast);
  // Example: with namesFirst, a record with names gives "Dupont Jean"; in the company mode it
  // gives its company, or the names when the company is empty.
  std::string compName =
      state_.namesFirst ? (!firstLast.empty() ? firstLast : company) : (!company.empty() ? company : firstLast);
  // noNameText is called only when it holds a function.
  if (compName.empty() && state_.noNameText) compName = state_.noNameText();
  set(kCompName, compName);
  if (in_.opFirstLast == nullptr) return;  // a data set with the list names only

  // 3: the full name with civility.
  std::string fullName;
  const std::string title = Text(in_.title);
  if (Flag(in_.opCivil) && !title.empty()) fullName = title + " ";
  // Only "1" puts the first name first; any other value, including an empty one, puts the last
  // name first.
  fullName += Text(in_.opFirstLast) == "1" ? fName + " " + lName : lName + " " + fName;
  set(kFullName, fullName);

  // 4: the chosen address.
  const bool home = Text(in_.addressIsHome) == "0";
  // Only "0" chooses the home columns; any other value, and a missing AddressIsHome, chooses the B
  // columns.
  const std::string afCountry = Text(home ? in_.country : in_.bCountry);
  const std::string afState = Text(home ? in_.state : in_.bState);
  set(kAfCountry, afCountry);
  set(kAfState, afState);
  set(kAfCity, Text(home ? in_.city : in_.bCity));
  set(kAfZip, Text(home ? in_.zip : in_.bZip));

  // 5-6: the city lines.
  const bool european = Text(in_.opCityZip) == "0";
  const bool withState = Flag(in_.opState);
  // Example: the European form gives "75001 Paris"; the other form gives "Austin TX  78701" with
  // the state, or "Austin 78701" without it.
  auto cityLine = [&](const TField* city, const TField* state, const TField* zip) {
    if (european) return Text(zip) + " " + Text(city);
    return Text(city) + " " + (withState ? Text(state) + "  " : std::string()) + Text(zip);
  };
  const std::string cityZip = CutToCharacters(cityLine(in_.city, in_.state, in_.zip), width(kCityZip));
  const std::string bCityZip = CutToCharacters(cityLine(in_.bCity, in_.bState, in_.bZip), width(kBCityZip));
  // Both city lines are already cut to 50, the width of AfCityZip as well, so the reference needs
  // no further cut.
  const std::string& afCityZip = home ? cityZip : bCityZip;
  set(kCityZip, cityZip);
  set(kBCityZip, bCityZip);
  set(kAfCityZip, afCityZip);

  // 7: the one-line address of the directory listing.
  if (state_.listingMode) {
    std::string line;
    // Example: "12 rue X\r\nBât B" and "75001 Paris" make "12 rue X - Bât B, 75001 Paris".
    ForEachLine(Text(home ? in_.address : in_.bAddress),
                [&](const std::string& part) { AppendPart(line, " - ", part); });
    AppendPart(line, ", ", afCityZip);
    // The state is added here only in the European form, because the other form already carries it
    // in the city line.
    if (withState && european) AppendPart(line, ", ", afState);
    if (Flag(in_.opCountry)) AppendPart(line, ", ", afCountry);
    set(kLineAddress, line);
  }

  // 8: the default telephone.
  const std::string phoneChoice = Text(in_.opOnePhone);
  // "0", "1" and "2" choose the home, work and mobile numbers; any other value gives an empty
  // phone through Text(nullptr).
  const TField* phone = phoneChoice == "0"   ? in_.hPhone
                        : phoneChoice == "1" ? in_.wPhone
                        : phoneChoice == "2" ? in_.mPhone
                                             : nullptr;
  set(kOnePhone, Text(phone));
}

}  // namespace vesk
