#pragma once
// Small text helpers of the engine's object layer.

#include <string>
#include <string_view>
#include <vector>

#include "engine/files/Ascii.h"  // EqualsNoCase, for the users of these helpers

namespace vesk {

std::string Trim(std::string_view text);
// The names of a list such as "Last; First": split at each ';', each
// trimmed, empty ones dropped.
std::vector<std::string> SplitFieldNames(std::string_view names);
// The directory a database or table names: trimmed, slashes for backslashes,
// empty meaning `fallback`; "Memory" (any case) stays "Memory".
std::string NormalizeDirectory(const std::string& path, const std::string& fallback);
bool IsMemoryDirectory(std::string_view path);
// The table name the engine uses: no directory, no ".DAT" extension.
std::string BareTableName(const std::string& name);

}  // namespace vesk
