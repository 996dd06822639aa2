/*
 * Builds deterministic synthetic address-book contacts for the benchmark. Make seeds a Random from
 * the serial number alone, so the same serial always yields the same contact. It then draws every
 * field in a fixed order from small word tables, and optional groups of fields are filled only
 * when a draw selects them. The last-name pool, built once in the constructor, is shared by Make
 * and by Prefixes, which produces search prefixes in mixed case. City draws a city from a seed of
 * its own.
 */
#include "bench/ContactGenerator.h"

#include <array>
#include <cctype>

#include "bench/AddressSchema.h"

namespace vesk::bench {

namespace {

// Every lead is three letters and all of them differ, so each lead-tail pair makes a distinct last
// name; none of them begins with Z.
constexpr std::array<const char*, 20> kLeadSyllables = {"Bar", "Kel", "Mor", "Dan", "Fen", "Hal", "Lin",
                                                        "Mar", "Nor", "Pel", "Ros", "San", "Tor", "Val",
                                                        "Wes", "Car", "Bel", "Gar", "Ste", "Abr"};
constexpr std::array<const char*, 25> kTailSyllables = {
    "ton", "ley", "mann", "sen",  "berg",  "ford", "wick", "dell", "ing",  "ard", "ot",  "ez", "ini",
    "ova", "by",  "ham",  "stad", "quist", "well", "rich", "er",   "lund", "ow",  "ake", "ant"};
constexpr std::array<const char*, 40> kFirstNames = {
    "Anna",  "Bruno", "Clara",  "David", "Elena", "Felix", "Greta",  "Hugo",   "Ines",  "Jonas",
    "Karin", "Lukas", "Marta",  "Nils",  "Olga",  "Paul",  "Quinn",  "Rosa",   "Simon", "Tina",
    "Ugo",   "Vera",  "Walter", "Xenia", "Yves",  "Zoe",   "Amelie", "Bernd",  "Chloe", "Dirk",
    "Emma",  "Frank", "Gina",   "Henri", "Ida",   "Jakob", "Lea",    "Mathis", "Nina",  "Oskar"};
constexpr std::array<const char*, 24> kCompanyStems = {"Alder",   "Birch",  "Cedar",  "Delta",   "Ember",   "Fjord",
                                                       "Granite", "Harbor", "Iris",   "Juniper", "Kestrel", "Lumen",
                                                       "Meadow",  "Nimbus", "Orchid", "Pioneer", "Quarry",  "Ridge",
                                                       "Summit",  "Tidal",  "Umber",  "Vantage", "Willow",  "Zenith"};
constexpr std::array<const char*, 6> kCompanySuffixes = {" Works", " Trading", " Partners",
                                                         " Labs",  " Supply",  " Consulting"};
constexpr std::array<const char*, 16> kCities = {
    "ALDERBY", "BRENTFORD", "CALDMOOR", "DUNHOLM",   "EASTWICK",  "FARLOW",  "GLENMERE", "HOLBROOK",
    "IVYDALE", "KINGSLEA",  "LOWMOSS",  "MIREFIELD", "NORTHCOTE", "OAKSHAW", "PENDRITH", "RAVENSTOW"};
constexpr std::array<const char*, 6> kStates = {"North", "South", "East", "West", "Central", "Coast"};
constexpr std::array<const char*, 5> kCountries = {"Avalonia", "Borduria", "Carpania", "Dorvia", "Elbonia"};
constexpr std::array<const char*, 3> kTitles = {"Mr", "Ms", "Dr"};
constexpr std::array<const char*, 6> kFunctions = {"Engineer", "Accountant", "Manager",
                                                   "Designer", "Buyer",      "Director"};
// A few common categories with uneven shares: Amis 30 %, Travail 30 %,
// Famille 20 %, Fournisseurs and Clubs 10 % each.
constexpr std::array<const char*, 10> kCategories = {"Amis",    "Amis",    "Amis",    "Travail",      "Travail",
                                                     "Travail", "Famille", "Famille", "Fournisseurs", "Clubs"};
constexpr std::array<const char*, 8> kStreets = {"Mill Lane",   "High Street",   "Station Road", "Church Walk",
                                                 "Orchard Way", "Bridge Street", "Park Avenue",  "Quay Side"};

constexpr int32_t kDayOf2000 = 730120;  // 1 January 2000, counting 1 January 0001 as day 1

// Each call consumes one draw from the generator, so the order of Pick calls fixes the values of
// every later field.
template <size_t N>
const char* Pick(Random& random, const std::array<const char*, N>& list) {
  return list[random.Below(N)];
}

// Leading zeros are kept, so a five-digit zip can start with 0.
std::string Digits(Random& random, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('0' + random.Below(10)));
  return text;
}

// Gives text such as "+44 123 456789", 14 characters, within the 20 of the phone columns.
std::string Phone(Random& random) { return "+44 " + Digits(random, 3) + " " + Digits(random, 6); }

// Casts to unsigned char before tolower, because passing a negative char value to it is undefined.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Street(Random& random) { return std::to_string(1 + random.Below(300)) + " " + Pick(random, kStreets); }

// Concatenates two to nine sentences picked with repetition; the result is stored in Comment, a
// Memo column with no width.
std::string Memo(Random& random) {
  static constexpr std::array<const char*, 6> kSentences = {
      "Met at the spring fair. ",      "Prefers calls in the morning. ",
      "Sends a card every December. ", "Ask about the garden project. ",
      "Owes us two books. ",           "Moved house last year. "};
  std::string text;
  const size_t sentences = 2 + random.Below(8);
  for (size_t i = 0; i < sentences; ++i) text += Pick(random, kSentences);
  return text;
}

}  // namespace

// Advances the state by a fixed odd constant and scrambles the new value with xor-shifts and
// multiplies, so each state yields one output and the whole sequence depends only on the seed.
uint64_t Random::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Builds 20 × 25 = 500 last names in lead-major order, from "Barton" first to "Abrant" last.
ContactGenerator::ContactGenerator() {
  for (const char* lead : kLeadSyllables) {
    for (const char* tail : kTailSyllables) lastNames_.push_back(std::string(lead) + tail);
  }
}

Contact ContactGenerator::Make(uint64_t serial) const {
  // The seed depends only on the serial, so Make gives the same contact to both engines and across
  // runs; serial 0 seeds 17 and serial 1 seeds 7936.
  Random random(serial * 7919 + 17);
  // ZIndex is never assigned here; the store gives it when the contact is appended.
  Contact c(kAddressColumnCount);
  const std::string last = lastNames_[random.Below(lastNames_.size())];
  const std::string first = Pick(random, kFirstNames);
  const std::string company = std::string(Pick(random, kCompanyStems)) + Pick(random, kCompanySuffixes);
  // The mail stem is the lowercased first and last name, for example "anna.barton", and is shared
  // by Email1 and Email2.
  const std::string mail = Lower(first) + "." + Lower(last);
  c[kColLName] = last;
  c[kColFName] = first;
  c[kColCompany] = company;
  c[Column("Title")] = std::string(Pick(random, kTitles));
  c[Column("FullTitle")] = "Dear " + first;
  c[kColCity] = std::string(Pick(random, kCities));
  c[Column("State")] = std::string(Pick(random, kStates));
  c[Column("Zip")] = Digits(random, 5);
  c[Column("Country")] = std::string(Pick(random, kCountries));
  c[Column("Email1")] = mail + "@mail.example";
  if (random.OneIn(3)) c[Column("Email2")] = mail + std::to_string(serial % 100) + "@post.example";
  c[Column("HPhone")] = Phone(random);
  c[Column("MPhone")] = Phone(random);
  if (random.OneIn(4)) c[Column("Fax")] = Phone(random);
  if (random.OneIn(5)) c[Column("URL")] = "https://" + Lower(last) + ".example";
  c[Column("Function")] = std::string(Pick(random, kFunctions));
  // The work fields draw values only when this branch is taken, so contacts with and without a
  // work address consume different numbers of draws and all later fields shift with it.
  if (random.OneIn(2)) {  // a work address
    c[Column("Role")] = std::string("Team ") + Pick(random, kFunctions);
    c[Column("BCity")] = std::string(Pick(random, kCities));
    c[Column("BState")] = std::string(Pick(random, kStates));
    c[Column("BZip")] = Digits(random, 5);
    c[Column("BCountry")] = std::string(Pick(random, kCountries));
    c[Column("WEmail")] = Lower(first) + "@" + Lower(std::string(Pick(random, kCompanyStems))) + ".example";
    c[Column("WPhone")] = Phone(random);
    if (random.OneIn(3)) c[Column("WFax")] = Phone(random);
    c[Column("BURL")] = "https://www." + Lower(std::string(Pick(random, kCompanyStems))) + ".example";
    c[Column("BAddress")] = Street(random) + "\r\nFloor " + std::to_string(1 + random.Below(9));
  }
  if (random.OneIn(20)) c[Column("AppNote")] = std::string("Call back about the offer");
  // Day numbers from 730120 to 739119, roughly the first 24 years after 2000.
  c[Column("CreationDate")] = Date{kDayOf2000 + static_cast<int32_t>(random.Below(9000))};
  c[Column("Category")] = std::string(Pick(random, kCategories));
  if (random.OneIn(4)) {
    // Appointments span from 20000 days before 2000 to almost 10000 after it, that is, day 710120
    // to day 740119.
    c[Column("Appointment")] = Date{kDayOf2000 - 20000 + static_cast<int32_t>(random.Below(30000))};
    c[Column("Days")] = static_cast<int64_t>(random.Below(30));
    c[Column("IsBirthday")] = random.OneIn(2);
    c[Column("Delete")] = random.OneIn(3);
  }
  c[Column("Marked")] = random.OneIn(10);
  c[Column("OpCivil")] = random.OneIn(2);
  c[Column("OpState")] = random.OneIn(2);
  c[Column("OpCountry")] = random.OneIn(2);
  // These width-1 text columns hold a single digit: "0" or "1" here, and "0" to "2" for OpCompName
  // and OpOnePhone.
  c[Column("OpFirstLast")] = std::string(1, static_cast<char>('0' + random.Below(2)));
  c[Column("OpCityZip")] = std::string(1, static_cast<char>('0' + random.Below(2)));
  c[Column("OpCompName")] = std::string(1, static_cast<char>('0' + random.Below(3)));
  c[Column("OpOnePhone")] = std::string(1, static_cast<char>('0' + random.Below(3)));
  c[Column("AddressIsHome")] = std::string(1, static_cast<char>('0' + random.Below(2)));
  c[Column("Address")] = Street(random) + "\r\nFlat " + std::to_string(1 + random.Below(40));
  if (random.OneIn(10)) c[Column("Comment")] = Memo(random);
  return c;
}

// Returns the contacts for serials first to first + count - 1, in that order.
std::vector<Contact> ContactGenerator::Batch(uint64_t first, size_t count) const {
  std::vector<Contact> contacts;
  contacts.reserve(count);
  for (size_t i = 0; i < count; ++i) contacts.push_back(Make(first + i));
  return contacts;
}

std::vector<std::string> ContactGenerator::Prefixes(size_t count, uint64_t seed) const {
  Random random(seed);
  std::vector<std::string> prefixes;
  prefixes.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (random.OneIn(20)) {  // no name starts with "Zq"
      // No lead syllable starts with Z, so this prefix exercises the not-found path of a lookup.
      prefixes.emplace_back("Zq");
      continue;
    }
    const std::string& name = lastNames_[random.Below(lastNames_.size())];
    // Takes the first one to four characters; the shortest names have five, so substr never runs
    // past the end.
    std::string prefix = name.substr(0, 1 + random.Below(4));
    // The case varies because the lookups ignore case: the prefix is lowered, uppercased or left
    // as generated.
    switch (random.Below(3)) {
      case 0: prefix = Lower(prefix); break;
      case 1:
        for (char& ch : prefix) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        break;
      default: break;
    }
    prefixes.push_back(std::move(prefix));
  }
  return prefixes;
}

std::string ContactGenerator::City(uint64_t serial) const {
  // Seeds with the serial itself rather than Make's seed, so the city returned is independent of
  // the one Make gives that serial.
  Random random(serial);
  return Pick(random, kCities);
}

}  // namespace vesk::bench
