#pragma once
// Text rules of the expression language: UTF-8 characters, string
// comparison and LIKE under a table's locale.
//
// Language ID 0 compares bytes; when case is to be ignored both sides are
// upper-cased with US English rules first (so case does not matter, accents
// do). Another language ID compares with the locale's collation, which never
// separates accents; case matters unless it is to be ignored.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/files/Collation.h"
#include "engine/files/RecordCodec.h"

namespace vesk {

// Bytes of the UTF-8 character starting with `lead` (1 for a stray byte).
size_t Utf8CharSize(unsigned char lead);
// Characters in `text`.
size_t Utf8Length(std::string_view text);
// The first `count` characters of `text` (all of it when shorter).
std::string_view Utf8Head(std::string_view text, size_t count);
// The byte offset of character `index` (0-based), text.size() past the end.
size_t Utf8Offset(std::string_view text, size_t index);

class TextRules {
 public:
  // Raises 15878 (naming `table`) when the language has no collation.
  TextRules(TableLocale locale, const std::string& table);

  // Three-way comparison of two texts.
  int Compare(std::string_view a, std::string_view b, bool ignoreCase) const;
  // LIKE: % any run of characters, _ one character, the rest compared one
  // by one (see above: language 0 ignores case, other languages accents).
  bool Like(std::string_view value, std::string_view pattern) const;

  std::string Upper(std::string_view text) const;
  std::string Lower(std::string_view text) const;
  const TableLocale& Locale() const { return locale_; }

 private:
  TableLocale locale_;
  std::shared_ptr<const Collator> collator_;  // null for language 0
};

}  // namespace vesk
