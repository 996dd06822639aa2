#pragma once
// Names of the files the application shell keeps in the program folder.

namespace vesk {

inline constexpr const char* kSettingsFileName = "Vesk.ini";
inline constexpr const char* kLogFileName = "Vesk.log";
inline constexpr const char* kMessageFileSuffix = ".lng";

// Where a program built with the installation files carries the shipped
// language files (Qt resources), and the language that stands in for one it
// does not carry.
inline constexpr const char* kBuiltInLanguageFolder = ":/lang/";
inline constexpr const char* kBuiltInLanguage = "Français";

}  // namespace vesk
