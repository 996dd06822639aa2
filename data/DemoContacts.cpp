// Fictional contacts for a first start: names, companies, towns and numbers
// combined from small lists, so any count gives varied, readable records.

#include <array>
#include <cstdio>

#include <QDate>
#include <QString>

#include "data/Installation.h"
#include "engine/components/VdbTable.h"

namespace vesk {

namespace {

constexpr std::array kLastNames{"Arnaud",   "Bertin", "Chevalier", "Dubois",  "Étienne", "Fournier", "Garnier",
                                "Hubert",   "Jacob",  "Kessler",   "Lambert", "Martin",  "Nicolas",  "Olivier",
                                "Perrin",   "Roux",   "Simon",     "Thomas",  "Vincent", "Zimmer",   "Leroy",
                                "Moreau",   "Girard", "Bonnet",    "Mercier", "Blanc",   "Guérin",   "Faure",
                                "Rousseau", "Muller", "Lefèvre"};
constexpr std::array kFirstNames{"Claire",  "Marc",    "Inès",    "Julien",   "Lucie",  "Paul",    "Sophie",
                                 "Antoine", "Émilie",  "Thomas",  "Nathalie", "Hugo",   "Camille", "Louis",
                                 "Chloé",   "Gabriel", "Léa",     "Alice",    "Hélène", "Oscar",   "Manon",
                                 "Théo",    "Sarah",   "Nicolas", "Jeanne",   "Victor", "Anaïs"};
constexpr std::array kCompanies{"Atelier Bertin",    "Cabinet Étienne",  "Boulangerie Garnier", "Kessler & Fils",
                                "Librairie du Port", "Garage Roux",      "Studio Thomas",       "Imprimerie Moreau",
                                "Fleurs Bonnet",     "Transports Faure", "Pharmacie Blanc"};
struct Town {
  const char* city;
  const char* zip;
  const char* phonePrefix;
};
constexpr std::array kTowns{Town{"LYON", "69003", "04 72"},     Town{"NANTES", "44000", "02 40"},
                            Town{"BORDEAUX", "33000", "05 56"}, Town{"PARIS", "75011", "01 43"},
                            Town{"LILLE", "59000", "03 20"},    Town{"STRASBOURG", "67000", "03 88"},
                            Town{"RENNES", "35000", "02 99"},   Town{"MARSEILLE", "13001", "04 91"},
                            Town{"TOULOUSE", "31000", "05 61"}, Town{"DIJON", "21000", "03 80"}};
constexpr std::array kStreets{"rue des Lilas",   "quai Fosse",     "cours Victor",     "avenue Parmentier",
                              "place du Marché", "rue de la Paix", "boulevard Carnot", "impasse des Tilleuls"};
constexpr std::array kCategories{"Amis", "Famille", "Travail", "Clients", "Fournisseurs", "Voisins"};

// An e-mail address part: the name's letters in lower case, accents dropped.
std::string MailPart(const std::string& name) {
  std::string part;
  for (const QChar c : QString::fromStdString(name).normalized(QString::NormalizationForm_D)) {
    if (c.isLetter() && c.unicode() < 0x80) part += static_cast<char>(c.toLower().unicode());
  }
  return part;
}

std::string Number(const char* prefix, size_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "%s %02zu %02zu %02zu", prefix, n / 10000 % 100, n / 100 % 100, n % 100);
  return text;
}

}  // namespace

void AddDemoContacts(const QString& dataFolder, int count, TVdbSession& session) {
  TVdbTable table(session);
  table.SetDatabaseName(dataFolder.toStdString());
  table.SetTableName("GAddress");
  table.SetExclusive(true);  // one writer: no record locks to take per contact
  table.Open();
  const QDate today = QDate::currentDate();
  auto set = [&](const char* field, const std::string& value) { table.FieldByName(field).SetAsString(value); };
  for (int i = 0; i < count; ++i) {
    const auto n = static_cast<size_t>(i);
    const std::string last = kLastNames[n % kLastNames.size()];
    const std::string first = kFirstNames[(n / kLastNames.size() + n) % kFirstNames.size()];
    const Town& town = kTowns[(n * 7) % kTowns.size()];
    const bool withCompany = n % 4 == 1;
    table.Append();
    set("LName", last);
    set("FName", first);
    if (withCompany) set("Company", kCompanies[n % kCompanies.size()]);
    set("Title", n % 2 == 0 ? "Mme" : "M.");
    set("City", town.city);
    set("Zip", town.zip);
    set("Country", "France");
    set("BCountry", "France");
    set("Address", std::to_string(n % 120 + 1) + " " + kStreets[n % kStreets.size()]);
    set("Email1", MailPart(first) + "." + MailPart(last) + std::to_string(n) + "@example.org");
    set("HPhone", Number(town.phonePrefix, n));
    if (n % 3 != 2) set("MPhone", Number("06 10", n * 37));
    set("Category", kCategories[n % kCategories.size()]);
    // Spread over the last two years, so the creation-date order means something.
    set("CreationDate", today.addDays(-static_cast<qint64>(n % 730)).toString(Qt::ISODate).toStdString());
    table.FieldByName("Marked").SetAsBoolean(n % 10 == 0);
    table.FieldByName("OpCivil").SetAsBoolean(true);
    table.FieldByName("OpState").SetAsBoolean(false);
    table.FieldByName("OpCountry").SetAsBoolean(false);
    for (const char* option : {"OpFirstLast", "OpCityZip", "OpCompName", "OpOnePhone", "AddressIsHome"}) {
      set(option, "0");
    }
    table.Post();
  }
  table.Close();
}

}  // namespace vesk
