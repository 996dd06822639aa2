#pragma once
// The defaults a new address record starts with, from the settings: the
// default country ([Database] defcountry, else the language's message 12)
// and the postal layout switches ([Postal]).

#include <QString>

#include "app/MainWindowSettings.h"
#include "data/DatMod.h"

namespace vesk {

[[nodiscard]] NewRecordValues NewRecordValuesOf(const MainWindowSettings& settings, const QString& languageCountry);

}  // namespace vesk
