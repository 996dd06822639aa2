/*
 * Text helpers that trim names, split semicolon lists and reduce directory and table names to the
 * single forms the engine compares.
 */
#include "engine/core/TextUtil.h"

#include <algorithm>
#include <cctype>

namespace vesk {

std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> SplitFieldNames(std::string_view names) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= lets the piece after the last ';' be read too; for "a;;b " the parts are "a" and "b",
  // and an empty input gives none.
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    std::string part = Trim(names.substr(start, end - start));
    if (!part.empty()) parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

bool IsMemoryDirectory(std::string_view path) { return EqualsNoCase(Trim(path), "Memory"); }

std::string NormalizeDirectory(const std::string& path, const std::string& fallback) {
  std::string result = Trim(path);
  // Checked before the fallback and slash rewriting, so every case spelling of Memory maps to the
  // one form.
  if (IsMemoryDirectory(result)) return "Memory";
  if (result.empty()) result = fallback;
  std::replace(result.begin(), result.end(), '\\', '/');
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

std::string BareTableName(const std::string& name) {
  std::string result = Trim(name);
  std::replace(result.begin(), result.end(), '\\', '/');
  if (auto slash = result.rfind('/'); slash != std::string::npos) result.erase(0, slash + 1);
  // For example, "C:\Data\People.dat" becomes "People"; the size test leaves a name that is just
  // ".DAT" unchanged.
  if (result.size() > 4 && EqualsNoCase(std::string_view(result).substr(result.size() - 4), ".DAT")) {
    result.resize(result.size() - 4);
  }
  return result;
}

}  // namespace vesk
