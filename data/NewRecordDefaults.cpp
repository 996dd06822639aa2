/*
 * Copies the main window's settings into the values a new address record starts with, converting
 * the text settings it copies to std::string.
 */
#include "data/NewRecordDefaults.h"

namespace vesk {

NewRecordValues NewRecordValuesOf(const MainWindowSettings& settings, const QString& languageCountry) {
  NewRecordValues defaults;
  // An empty default country setting falls back to the language's country.
  defaults.defaultCountry =
      (settings.defaultCountry.isEmpty() ? languageCountry : settings.defaultCountry).toStdString();
  defaults.civil = settings.postalCivil;
  defaults.state = settings.postalState;
  defaults.country = settings.postalCountry;
  defaults.addressIsHome = settings.postalAddress.toStdString();
  defaults.firstLast = settings.postalFirstLast.toStdString();
  defaults.cityZip = settings.postalCityZip.toStdString();
  defaults.compName = settings.postalCompName.toStdString();
  defaults.onePhone = settings.postalOnePhone.toStdString();
  return defaults;
}

}  // namespace vesk
