#pragma once
// Names of the files the application shell keeps in the program folder.

namespace vesk {

inline constexpr const char* kSettingsFileName = "Vesk.ini";
inline constexpr const char* kLogFileName = "Vesk.log";
inline constexpr const char* kMessageFileSuffix = ".lng";

}  // namespace vesk
