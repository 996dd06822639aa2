#pragma once
// Locale services keyed by a table's language and sort IDs. Language ID 0 is
// plain byte order with US English upper-casing; any other ID is a Windows
// language identifier mapped to an ICU locale.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vesk {

// True when `languageId` is 0 or names a locale ICU knows.
bool IsSupportedLanguage(uint16_t languageId, uint16_t sortId = 0);

// Unicode case mapping in the table's locale (en_US for language ID 0).
std::string UpperCase(std::string_view utf8, uint16_t languageId, uint16_t sortId = 0);
std::string LowerCase(std::string_view utf8, uint16_t languageId, uint16_t sortId = 0);

// Locale comparison for a non-zero language ID: primary strength with a case
// level, so accents never separate keys while case still does. Shared per
// (language, sort) pair; thread-safe.
class Collator {
 public:
  // Raises 15878 (with `table` in the message) when the locale is not available.
  static std::shared_ptr<const Collator> ForLanguage(uint16_t languageId, uint16_t sortId, const std::string& table);

  // <0, 0, >0 like memcmp, comparing two UTF-8 texts.
  int Compare(std::string_view a, std::string_view b) const;
  // The lowest and highest single characters of the locale's order (used to
  // pad partial string keys), as UTF-8.
  const std::string& LowestCharacter() const { return lowest_; }
  const std::string& HighestCharacter() const { return highest_; }

  ~Collator();
  struct Impl;
  explicit Collator(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
  std::string lowest_;
  std::string highest_;
};

}  // namespace vesk
