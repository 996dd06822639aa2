// Categories, countries and civility titles in the four shipped languages.
// A country's Code is its international telephone calling code, the number
// dialled after the international prefix.

#include "data/ShippedRows.h"

#include <array>

namespace vesk {

namespace {

// Index of a language in the name columns below.
int LanguageIndex(char letter) {
  // Any letter but F, D and M, lower-case and unknown letters included, gives the English column,
  // so 'E' and 'f' both give 1.
  switch (letter) {
    case 'F': return 0;
    case 'D': return 2;
    case 'M': return 3;
    default: return 1;  // English
  }
}

using Names = std::array<const char*, 4>;  // French, English, German, Hungarian

// One country and its calling code, shared by the four names of the country.
struct Country {
  const char* callingCode;
  Names names;
};

// Thirty-nine countries, written out in this order in every language; a calling code may repeat,
// as "1" does for the two North American entries, so Code does not identify a country.
constexpr Country kCountries[] = {
    {"33", {"France", "France", "Frankreich", "Franciaország"}},
    {"49", {"Allemagne", "Germany", "Deutschland", "Németország"}},
    {"43", {"Autriche", "Austria", "Österreich", "Ausztria"}},
    {"32", {"Belgique", "Belgium", "Belgien", "Belgium"}},
    {"41", {"Suisse", "Switzerland", "Schweiz", "Svájc"}},
    {"352", {"Luxembourg", "Luxembourg", "Luxemburg", "Luxemburg"}},
    {"377", {"Monaco", "Monaco", "Monaco", "Monaco"}},
    {"39", {"Italie", "Italy", "Italien", "Olaszország"}},
    {"34", {"Espagne", "Spain", "Spanien", "Spanyolország"}},
    {"351", {"Portugal", "Portugal", "Portugal", "Portugália"}},
    {"44", {"Royaume-Uni", "United Kingdom", "Großbritannien", "Egyesült Királyság"}},
    {"353", {"Irlande", "Ireland", "Irland", "Írország"}},
    {"31", {"Pays-Bas", "Netherlands", "Niederlande", "Hollandia"}},
    {"45", {"Danemark", "Denmark", "Dänemark", "Dánia"}},
    {"46", {"Suède", "Sweden", "Schweden", "Svédország"}},
    {"47", {"Norvège", "Norway", "Norwegen", "Norvégia"}},
    {"358", {"Finlande", "Finland", "Finnland", "Finnország"}},
    {"48", {"Pologne", "Poland", "Polen", "Lengyelország"}},
    {"420", {"Tchéquie", "Czechia", "Tschechien", "Csehország"}},
    {"421", {"Slovaquie", "Slovakia", "Slowakei", "Szlovákia"}},
    {"36", {"Hongrie", "Hungary", "Ungarn", "Magyarország"}},
    {"40", {"Roumanie", "Romania", "Rumänien", "Románia"}},
    {"385", {"Croatie", "Croatia", "Kroatien", "Horvátország"}},
    {"30", {"Grèce", "Greece", "Griechenland", "Görögország"}},
    {"90", {"Turquie", "Turkey", "Türkei", "Törökország"}},
    {"7", {"Russie", "Russia", "Russland", "Oroszország"}},
    {"212", {"Maroc", "Morocco", "Marokko", "Marokkó"}},
    {"213", {"Algérie", "Algeria", "Algerien", "Algéria"}},
    {"216", {"Tunisie", "Tunisia", "Tunesien", "Tunézia"}},
    {"221", {"Sénégal", "Senegal", "Senegal", "Szenegál"}},
    {"1", {"Canada", "Canada", "Kanada", "Kanada"}},
    {"1", {"États-Unis", "United States", "USA", "Egyesült Államok"}},
    {"52", {"Mexique", "Mexico", "Mexiko", "Mexikó"}},
    {"55", {"Brésil", "Brazil", "Brasilien", "Brazília"}},
    {"54", {"Argentine", "Argentina", "Argentinien", "Argentína"}},
    {"86", {"Chine", "China", "China", "Kína"}},
    {"81", {"Japon", "Japan", "Japan", "Japán"}},
    {"91", {"Inde", "India", "Indien", "India"}},
    {"61", {"Australie", "Australia", "Australien", "Ausztrália"}},
};

// Eight categories for each language, rows in the order of LanguageIndex; a position holds the
// same category in every row.
constexpr std::array<std::array<const char*, 8>, 4> kCategories{{
    {"Amis", "Famille", "Travail", "Clients", "Fournisseurs", "Voisins", "Associations", "Santé"},
    {"Friends", "Family", "Work", "Customers", "Suppliers", "Neighbours", "Clubs", "Health"},
    {"Freunde", "Familie", "Arbeit", "Kunden", "Lieferanten", "Nachbarn", "Vereine", "Gesundheit"},
    {"Barátok", "Család", "Munka", "Ügyfelek", "Beszállítók", "Szomszédok", "Egyesületek", "Egészség"},
}};

// Six titles for each language, rows in the order of LanguageIndex; unlike the categories,
// positions do not match across languages (the fourth is "Dr" in French but "Miss" in English).
constexpr std::array<std::array<const char*, 6>, 4> kTitles{{
    {"M.", "Mme", "Mlle", "Dr", "Me", "Pr"},
    {"Mr", "Mrs", "Ms", "Miss", "Dr", "Prof."},
    {"Herr", "Frau", "Dr.", "Prof.", "Herr Dr.", "Frau Dr."},
    {"Úr", "Asszony", "Kisasszony", "Dr.", "Prof.", "Özv."},
}};

// Turns a list of texts into rows of one field each, named `column`, in the list's order.
template <typename List>
TShippedRows OneColumn(const char* column, const List& values) {
  TShippedRows rows;
  for (const char* value : values) rows.push_back({{column, value}});
  return rows;
}

}  // namespace

// 'D' picks row 2, so the first category row is "Freunde".
TShippedRows CategoryRows(char letter) { return OneColumn("Category", kCategories[LanguageIndex(letter)]); }

// Same row choice as CategoryRows; an unknown letter gives the English titles.
TShippedRows TitleRows(char letter) { return OneColumn("Title", kTitles[LanguageIndex(letter)]); }

// One row per country with its name in the chosen language and its calling code, 39 rows whatever
// the letter.
TShippedRows CountryRows(char letter) {
  const int language = LanguageIndex(letter);
  TShippedRows rows;
  for (const Country& country : kCountries) {
    rows.push_back({{"Country", country.names[language]}, {"Code", country.callingCode}});
  }
  return rows;
}

}  // namespace vesk
