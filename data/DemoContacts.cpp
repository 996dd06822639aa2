// Fictional contacts for a first start or a load test: people from France
// and abroad with home addresses of one or two lines, phones, e-mail and web
// addresses, some with a company and a work address, categories, marks,
// birthdays, due dates and notes. The choices come from a fixed-seed
// generator keyed by the record's position, so a given folder always gets
// the same contacts, and a second run continues the series.

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include <QDate>
#include <QString>

#include "data/Installation.h"
#include "engine/components/VdbTable.h"

namespace vesk {

namespace {

using Names = std::span<const char* const>;

constexpr const char* kFrenchWomen[] = {"Claire", "Inès",  "Lucie", "Sophie", "Émilie", "Nathalie", "Camille",
                                        "Chloé",  "Léa",   "Alice", "Hélène", "Manon",  "Sarah",    "Jeanne",
                                        "Anaïs",  "Marie", "Agnès", "Louise", "Zoé",    "Margaux"};
constexpr const char* kFrenchMen[] = {"Marc",    "Julien", "Paul",   "Antoine", "Thomas",  "Hugo",     "Louis",
                                      "Gabriel", "Oscar",  "Théo",   "Nicolas", "Victor",  "François", "Benoît",
                                      "Jérôme",  "Rémi",   "Arthur", "Mathieu", "Olivier", "Étienne"};
constexpr const char* kFrenchLast[] = {
    "Arnaud",  "Bertin",  "Chevalier", "Dubois",    "Fournier", "Garnier",  "Hubert",  "Jacob",  "Lambert",
    "Martin",  "Perrin",  "Roux",      "Simon",     "Thomas",   "Vincent",  "Leroy",   "Moreau", "Girard",
    "Bonnet",  "Mercier", "Blanc",     "Guérin",    "Faure",    "Rousseau", "Lefèvre", "Morel",  "Fontaine",
    "Chauvin", "Barbier", "Lemaire",   "Deschamps", "Caron",    "Picard",   "Renaud",  "Benoît", "Dupuis"};
// Used only by regions with no street list of their own, with the house number written before the
// street, as in "17 rue Pasteur".
constexpr const char* kFrenchStreets[] = {"rue des Lilas",       "quai de la Fosse",     "cours Victor-Hugo",
                                          "avenue Parmentier",   "place du Marché",      "rue de la Paix",
                                          "boulevard Carnot",    "impasse des Tilleuls", "chemin des Vignes",
                                          "allée des Peupliers", "rue Pasteur",          "avenue Jean-Jaurès"};
// Put on its own line above the street line, joined with CR LF, in about three addresses in ten.
constexpr const char* kSecondLines[] = {"Résidence Les Pins, bât. B",
                                        "Appartement 12, 3e étage",
                                        "Lieu-dit La Croix",
                                        "Le Clos des Chênes",
                                        "Escalier C",
                                        "BP 42"};

// Where a contact lives: the country's name as in the French lookup list,
// its calling code, towns, and the names and streets of its people.
struct Town {
  const char* city;
  const char* zip;
  const char* state;
  const char* areaCode;  // French: the first digits after the trunk 0; elsewhere the area code
};

// Its name lists are spans over the arrays below, so several regions can share one list, and one
// contact's names, towns and streets all come from its region.
struct Region {
  const char* country;
  const char* callingCode;
  // Written to OpCityZip as "1" for these regions and "0" for the others.
  bool cityBeforeZip;  // postal line "city, state zip"
  std::span<const Town> towns;
  Names women;
  Names men;
  Names lastNames;
  // Each pattern must hold "%s": StreetLine replaces it with find, which gives npos when it is
  // missing.
  Names streets;  // "%s" is replaced by the house number
};

constexpr Town kFrenchTowns[] = {
    {"LYON", "69003", "", "4 72"},   {"NANTES", "44000", "", "2 40"},    {"BORDEAUX", "33000", "", "5 56"},
    {"PARIS", "75011", "", "1 43"},  {"LILLE", "59000", "", "3 20"},     {"STRASBOURG", "67000", "", "3 88"},
    {"RENNES", "35000", "", "2 99"}, {"MARSEILLE", "13001", "", "4 91"}, {"TOULOUSE", "31000", "", "5 61"},
    {"DIJON", "21000", "", "3 80"},  {"ANNECY", "74000", "", "4 50"},    {"BREST", "29200", "", "2 98"}};
constexpr Town kBelgianTowns[] = {
    {"BRUXELLES", "1000", "", "2"}, {"LIÈGE", "4000", "", "4"}, {"NAMUR", "5000", "", "81"}};
constexpr Town kSwissTowns[] = {{"GENÈVE", "1204", "", "22"}, {"LAUSANNE", "1003", "", "21"}};
constexpr Town kGermanTowns[] = {
    {"BERLIN", "10115", "", "30"}, {"MÜNCHEN", "80331", "", "89"}, {"HAMBURG", "20095", "", "40"}};
constexpr Town kBritishTowns[] = {{"LONDON", "SW1A 1AA", "", "20"}, {"MANCHESTER", "M1 1AE", "", "161"}};
constexpr Town kAmericanTowns[] = {
    {"BOSTON", "02108", "MA", "617"}, {"SEATTLE", "98101", "WA", "206"}, {"AUSTIN", "78701", "TX", "512"}};
constexpr Town kCanadianTowns[] = {{"MONTRÉAL", "H2X 1Y4", "QC", "514"}, {"QUÉBEC", "G1R 4P5", "QC", "418"}};
constexpr Town kItalianTowns[] = {{"TORINO", "10121", "", "011"}, {"MILANO", "20121", "", "02"}};
constexpr Town kSpanishTowns[] = {{"MADRID", "28013", "", "91"}, {"BARCELONA", "08002", "", "93"}};

constexpr const char* kGermanWomen[] = {"Anna", "Katrin", "Jutta", "Sabine"};
constexpr const char* kGermanMen[] = {"Jürgen", "Stefan", "Lukas", "Matthias"};
constexpr const char* kGermanLast[] = {"Müller", "Schmidt", "Schneider", "Becker", "Wagner", "Hoffmann"};
constexpr const char* kGermanStreets[] = {"Hauptstraße %s", "Gartenweg %s", "Lindenallee %s"};
constexpr const char* kEnglishWomen[] = {"Emily", "Olivia", "Grace", "Hannah"};
constexpr const char* kEnglishMen[] = {"James", "Oliver", "Henry", "Daniel"};
constexpr const char* kEnglishLast[] = {"Smith", "Taylor", "Brown", "Walker", "Wright", "O'Connor"};
constexpr const char* kEnglishStreets[] = {"%s High Street", "%s Park Road", "%s Maple Avenue"};
constexpr const char* kItalianWomen[] = {"Giulia", "Francesca", "Chiara"};
constexpr const char* kItalianMen[] = {"Marco", "Luca", "Giovanni"};
constexpr const char* kItalianLast[] = {"Rossi", "Bianchi", "Romano", "Ferrari"};
constexpr const char* kItalianStreets[] = {"Via Roma %s", "Corso Garibaldi %s"};
constexpr const char* kSpanishWomen[] = {"Lucía", "Carmen", "Elena"};
constexpr const char* kSpanishMen[] = {"Javier", "Pablo", "Álvaro"};
constexpr const char* kSpanishLast[] = {"García", "Fernández", "López", "Martínez"};
constexpr const char* kSpanishStreets[] = {"Calle Mayor %s", "Avenida de América %s"};
constexpr const char* kFrenchStreetsAbroad[] = {"%s rue Royale", "%s avenue Louise", "%s rue du Rhône"};
constexpr const char* kQuebecStreets[] = {"%s rue Sherbrooke", "%s boulevard René-Lévesque"};

// France must stay first: AddDemoContacts takes index 0 for its two-in-three share and draws the
// rest from indexes 1 up.
const Region kRegions[] = {
    {"France", "33", false, kFrenchTowns, kFrenchWomen, kFrenchMen, kFrenchLast, {}},
    {"Belgique", "32", false, kBelgianTowns, kFrenchWomen, kFrenchMen, kFrenchLast, kFrenchStreetsAbroad},
    {"Suisse", "41", false, kSwissTowns, kFrenchWomen, kFrenchMen, kFrenchLast, kFrenchStreetsAbroad},
    {"Allemagne", "49", false, kGermanTowns, kGermanWomen, kGermanMen, kGermanLast, kGermanStreets},
    {"Royaume-Uni", "44", true, kBritishTowns, kEnglishWomen, kEnglishMen, kEnglishLast, kEnglishStreets},
    {"États-Unis", "1", true, kAmericanTowns, kEnglishWomen, kEnglishMen, kEnglishLast, kEnglishStreets},
    {"Canada", "1", true, kCanadianTowns, kFrenchWomen, kFrenchMen, kFrenchLast, kQuebecStreets},
    {"Italie", "39", false, kItalianTowns, kItalianWomen, kItalianMen, kItalianLast, kItalianStreets},
    {"Espagne", "34", false, kSpanishTowns, kSpanishWomen, kSpanishMen, kSpanishLast, kSpanishStreets},
};

struct Company {
  const char* name;
  const char* web;  // domain of the mail and web addresses
  const char* function;
};
constexpr Company kCompanies[] = {
    {"Atelier Bertin", "atelier-bertin.fr", "Ébéniste"},
    {"Cabinet Fontaine", "cabinet-fontaine.fr", "Avocate associée"},
    {"Boulangerie Garnier", "boulangerie-garnier.fr", "Gérant"},
    {"Librairie du Port", "librairieduport.fr", "Libraire"},
    {"Garage Roux", "garage-roux.fr", "Chef d'atelier"},
    {"Studio Lumière", "studio-lumiere.fr", "Photographe"},
    {"Imprimerie Moreau", "imprimerie-moreau.fr", "Responsable commercial"},
    {"Transports Faure", "transports-faure.fr", "Directeur logistique"},
    {"Pharmacie Blanc", "pharmacie-blanc.fr", "Pharmacienne"},
    {"Nordlicht Software GmbH", "nordlicht.example", "Entwickler"},
    {"Harbour Consulting Ltd", "harbourconsulting.example", "Project manager"},
    {"Éditions du Lac", "editions-du-lac.ch", "Éditrice"},
};
constexpr const char* kRoles[] = {"Fournisseur", "Client", "Partenaire", "Conseil", "Sous-traitant"};
constexpr const char* kMailHosts[] = {"example.org", "example.net", "example.com", "mail.example.fr"};
constexpr const char* kPrivateCategories[] = {"Amis", "Famille", "Voisins", "Associations", "Santé"};
constexpr const char* kWorkCategories[] = {"Clients", "Fournisseurs", "Travail"};
constexpr const char* kDueNotes[] = {"Rappeler pour le devis", "Renouveler l'abonnement", "Envoyer le contrat",
                                     "Rendez-vous au bureau", "Relancer la facture"};
// One entry holds two lines joined by CR LF, as the address field does.
constexpr const char* kComments[] = {
    "Rencontré au salon de Lyon.",    "Préfère être appelé le matin.",
    "Parle anglais et allemand.",     "Ancien collègue de bureau.\r\nA déménagé l'an dernier.",
    "Allergique aux fruits à coque.", "Code de la porte : 4721B."};

// A small deterministic generator (SplitMix64). Each record's seed is mixed
// first, so neighbouring records do not draw shifted copies of one series.
class Dice {
 public:
  explicit Dice(uint64_t seed) : state_(Mix(seed + 0x5EED)) {}
  // Adds a fixed step to the state and mixes the new state, so each call gives the next value of
  // this Dice's series.
  uint64_t Next() { return Mix(state_ += 0x9E3779B97F4A7C15ULL); }
  // Returns 0 to bound - 1 from the remainder. The bound must be positive, since a bound of 0
  // divides by zero.
  int Below(int bound) { return static_cast<int>(Next() % static_cast<uint64_t>(bound)); }
  // True for `chance` of the 100 values 0 to 99: Percent(30) is true when Below(100) gives 0 to
  // 29.
  bool Percent(int chance) { return Below(100) < chance; }
  template <typename List>
  auto Pick(const List& list) -> decltype(list[0]) {
    // The list must not be empty. The result refers to the list's own element, and std::size works
    // for both the arrays and the spans.
    return list[static_cast<size_t>(Below(static_cast<int>(std::size(list))))];
  }

 private:
  static uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  uint64_t state_;
};

// An e-mail address part: the name's letters in lower case, accents dropped.
std::string MailPart(const std::string& name) {
  std::string part;
  // The decomposed form splits a letter such as "é" into "e" and a combining mark. The mark is not
  // a letter and is dropped, so "Émilie" gives "emilie", while "O'Connor" loses its apostrophe and
  // gives "oconnor".
  for (const QChar c : QString::fromStdString(name).normalized(QString::NormalizationForm_D)) {
    if (c.isLetter() && c.unicode() < 0x80) part += static_cast<char>(c.toLower().unicode());
  }
  return part;
}

// A phone number as dialled from France for French numbers, in the
// international form for the others.
std::string PhoneNumber(const Region& region, const char* areaCode, Dice& dice) {
  // snprintf cuts at the buffer's end. The longest numbers built here, such as "+44 161 123 4567",
  // are far below 40 characters.
  char text[40];
  // Four digits, 0 to 9999. In France they make the last two pairs (3107 gives "31 07"), and
  // abroad they make one zero-padded group.
  const int rest = dice.Below(10000);
  // callingCode is a plain char pointer, so it is compared as text through std::string and not by
  // address. The same holds below.
  if (region.callingCode == std::string("33")) {
    // With area "4 72", Below(100) = 5 and rest = 3107, this gives "04 72 05 31 07".
    std::snprintf(text, sizeof text, "0%s %02d %02d %02d", areaCode, dice.Below(100), rest / 100, rest % 100);
  } else {
    std::snprintf(text, sizeof text, "+%s %s %03d %04d", region.callingCode, areaCode, dice.Below(1000), rest);
  }
  return text;
}

std::string MobileNumber(const Region& region, Dice& dice) {
  char text[40];
  if (region.callingCode == std::string("33")) {
    // The first digit is 6 or 7, followed by four pairs, as in "06 12 34 56 78".
    std::snprintf(text, sizeof text, "0%d %02d %02d %02d %02d", 6 + dice.Below(2), dice.Below(100), dice.Below(100),
                  dice.Below(100), dice.Below(100));
  } else {
    // The first block is a digit from 1 to 9 followed by two padded digits, as in "+49 105 123
    // 0456".
    std::snprintf(text, sizeof text, "+%s %d%02d %03d %04d", region.callingCode, 1 + dice.Below(9), dice.Below(100),
                  dice.Below(1000), dice.Below(10000));
  }
  return text;
}

std::string StreetLine(const Region& region, Dice& dice) {
  // House numbers run from 1 to 150.
  const std::string number = std::to_string(1 + dice.Below(150));
  if (region.streets.empty()) return number + " " + dice.Pick(kFrenchStreets);
  std::string line = dice.Pick(region.streets);
  line.replace(line.find("%s"), 2, number);
  return line;
}

}  // namespace

// Appends `count` contacts to the address table of `dataFolder` and posts each one. With a count
// of 0 or less, the table is only opened and closed.
void AddDemoContacts(const QString& dataFolder, int count, TVdbSession& session) {
  TVdbTable table(session);
  table.SetDatabaseName(dataFolder.toStdString());
  table.SetTableName("GAddress");
  table.SetExclusive(true);  // one writer: no record locks to take per contact
  table.Open();
  // Read once, so every contact of one run is dated from the same day.
  const QDate today = QDate::currentDate();
  // Seeds continue from the records already present. With 50 records and count 20, the seeds run
  // from 50 to 69, so a second run does not repeat the first.
  const auto first = static_cast<uint64_t>(table.RecordCount());
  auto set = [&](const char* field, const std::string& value) { table.FieldByName(field).SetAsString(value); };
  auto flag = [&](const char* field, bool value) { table.FieldByName(field).SetAsBoolean(value); };
  auto isoDate = [](const QDate& date) { return date.toString(Qt::ISODate).toStdString(); };
  for (int i = 0; i < count; ++i) {
    // Each draw below moves this record's series on. Adding, removing or reordering draws changes
    // every contact the same seed gives.
    Dice dice(first + static_cast<uint64_t>(i));
    // Two contacts in three live in France.
    const Region& region =
        dice.Percent(66) ? kRegions[0] : kRegions[1 + dice.Below(static_cast<int>(std::size(kRegions)) - 1)];
    const Town& town = dice.Pick(region.towns);
    const bool woman = dice.Percent(50);
    const std::string firstName = dice.Pick(woman ? region.women : region.men);
    const std::string lastName = dice.Pick(region.lastNames);
    const bool french = region.callingCode == std::string("33");

    // The fields set from here are written by Post at the end of the loop body, one record per
    // contact.
    table.Append();
    set("LName", lastName);
    set("FName", firstName);
    set("Title", woman ? "Mme" : "M.");
    set("FullTitle", woman ? "Chère Madame" : "Cher Monsieur");
    std::string address = StreetLine(region, dice);
    if (dice.Percent(30)) address = std::string(dice.Pick(kSecondLines)) + "\r\n" + address;
    set("Address", address);
    set("MAddress", address);
    set("City", town.city);
    set("Zip", town.zip);
    set("State", town.state);
    set("Country", region.country);
    set("HPhone", PhoneNumber(region, town.areaCode, dice));
    if (dice.Percent(70)) set("MPhone", MobileNumber(region, dice));
    // The same local part, with a number from 0 to 99 added, makes Email1. Email2 drops the dot
    // and the number.
    const std::string mailName = MailPart(firstName) + "." + MailPart(lastName);
    set("Email1", mailName + std::to_string(dice.Below(100)) + "@" + dice.Pick(kMailHosts));
    if (dice.Percent(15)) set("Email2", MailPart(firstName) + MailPart(lastName) + "@" + dice.Pick(kMailHosts));
    if (dice.Percent(10)) set("URL", "https://www." + MailPart(lastName) + "-" + MailPart(firstName) + ".example");

    // About three contacts in ten get a company. The town and country of their work address are
    // those of their home.
    const bool atWork = dice.Percent(30);
    if (atWork) {
      const Company& company = dice.Pick(kCompanies);
      set("Company", company.name);
      set("Function", company.function);
      set("Role", dice.Pick(kRoles));
      const std::string workAddress = StreetLine(region, dice);
      set("BAddress", workAddress);
      set("MBAddress", workAddress);
      set("BCity", town.city);
      set("BZip", town.zip);
      set("BState", town.state);
      set("BCountry", region.country);
      set("WPhone", PhoneNumber(region, town.areaCode, dice));
      if (dice.Percent(30)) set("WFax", PhoneNumber(region, town.areaCode, dice));
      set("WEmail", MailPart(firstName) + "." + MailPart(lastName) + "@" + company.web);
      set("BURL", std::string("https://www.") + company.web);
      set("Category", dice.Pick(kWorkCategories));
    } else {
      set("BCountry", region.country);
      set("Category", dice.Pick(kPrivateCategories));
    }

    // A birthday on one contact in four, a due date with a warning on one in eight.
    if (dice.Percent(25)) {
      set("Appointment", isoDate(QDate(1940 + dice.Below(65), 1 + dice.Below(12), 1 + dice.Below(28))));
      flag("IsBirthday", true);
      table.FieldByName("Days").SetAsInteger(dice.Pick(std::array{0, 3, 7}));
    } else if (dice.Percent(12)) {
      set("Appointment", isoDate(today.addDays(dice.Below(90) - 10)));
      flag("IsBirthday", false);
      // Set on about half of the due dates only. Birthdays never set it.
      flag("Delete", dice.Percent(50));
      table.FieldByName("Days").SetAsInteger(dice.Pick(std::array{1, 2, 5, 10, 15}));
      set("AppNote", dice.Pick(kDueNotes));
    }
    if (dice.Percent(20)) set("Comment", dice.Pick(kComments));
    // Spread over the last four years, so the creation-date order means something.
    set("CreationDate", isoDate(today.addDays(-dice.Below(1460))));
    // Set either way, because an unset mark falls outside both the marked and the unmarked
    // filters.
    flag("Marked", dice.Percent(10));
    flag("OpCivil", true);
    // True only for towns with a state, which here are the American and Canadian ones.
    flag("OpState", town.state[0] != '\0');
    // French contacts get no country line, and all others do.
    flag("OpCountry", !french);
    set("OpFirstLast", "1");
    set("OpCityZip", region.cityBeforeZip ? "1" : "0");
    set("OpCompName", atWork ? "2" : "0");
    set("OpOnePhone", atWork ? "1" : "0");
    set("AddressIsHome", atWork ? "1" : "0");
    table.Post();
  }
  // Closes the table that was opened for exclusive use at the start.
  table.Close();
}

}  // namespace vesk
