/*
 * Implements the UTF-8 helpers, text comparison and LIKE that TextRules offers the expression
 * language. A TextRules object holds a locale and, for any language other than 0, a collator, and
 * Compare and Like pick their path from that. With no collator they compare bytes or upper-cased
 * bytes, with an ASCII-only path that makes no copies. With a collator they compare whole texts or
 * single characters through it. ASCII LIKE first tries a plain substring test for patterns whose
 * %s sit only at their ends, then falls back to a backtracking matcher.
 */
#include "engine/core/ExpressionText.h"

#include <algorithm>
#include <optional>

#include "engine/files/Ascii.h"

namespace vesk {
namespace {

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Byte comparison of the ASCII upper-cased texts, without copies.
int CompareAsciiUpper(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
    const auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// LIKE over UTF-8 characters: greedy matching that backs up to the last %
// on a mismatch. `same` compares one character of each side.
template <typename Same>
bool MatchLike(std::string_view value, std::string_view pattern, Same same) {
  // One character as a view; substr clamps, so a truncated sequence at the end yields only the
  // bytes present.
  auto charAt = [](std::string_view text, size_t at) {
    return text.substr(at, Utf8CharSize(static_cast<unsigned char>(text[at])));
  };
  size_t v = 0, p = 0;
  // starP is the pattern position just after the last % met (npos until one is); starV is the
  // value position where that % currently stops swallowing.
  size_t starP = std::string_view::npos, starV = 0;
  while (v < value.size()) {
    // A byte test is enough here: every byte of a multibyte UTF-8 character is 0x80 or above, so
    // none equals '%'.
    if (p < pattern.size() && pattern[p] == '%') {
      starP = ++p;
      starV = v;
      continue;
    }
    if (p < pattern.size()) {
      std::string_view pc = charAt(pattern, p);
      std::string_view vc = charAt(value, v);
      if (pc == "_" || same(vc, pc)) {
        p += pc.size();
        v += vc.size();
        continue;
      }
    }
    // On a mismatch with no earlier %, the match fails. Otherwise the last % swallows one more
    // value character and matching restarts after it. Example: "%b" on "abb" matches b at index 1,
    // runs out of pattern with a character left, backs up so % covers "ab", then matches the final
    // b.
    if (starP == std::string_view::npos) return false;
    p = starP;
    starV += charAt(value, starV).size();
    v = starV;
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  return p == pattern.size();
}

bool EqualUpperAscii(const char* a, const char* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// A pattern whose only wildcards are %s at its ends (the usual "%text%",
// "text%") is a plain search for the text between them, which a scan over
// many records runs faster than the general matcher; nullopt for others.
std::optional<bool> MatchPlainLikeAscii(std::string_view value, std::string_view pattern) {
  // head counts the leading %s; for an all-% pattern find_first_not_of gives npos, which is
  // clamped to the size.
  const size_t head = std::min(pattern.find_first_not_of('%'), pattern.size());
  const bool anyHead = head > 0;
  pattern.remove_prefix(head);
  const size_t kept = pattern.find_last_not_of('%') + 1;  // 0 when nothing is left
  // For "%ab%": head is 1, the remainder is "ab%", kept is 2, text is "ab", and both anyHead and
  // anyTail are set.
  const bool anyTail = kept < pattern.size();
  const std::string_view text = pattern.substr(0, kept);
  if (std::any_of(text.begin(), text.end(), [](char c) { return c == '%' || c == '_'; })) return std::nullopt;
  // A text longer than the value cannot match, and this also keeps `last` below from wrapping.
  if (text.size() > value.size()) return false;
  if (!anyHead && !anyTail)
    return text.size() == value.size() && EqualUpperAscii(value.data(), text.data(), text.size());
  if (!anyHead) return EqualUpperAscii(value.data(), text.data(), text.size());
  const size_t last = value.size() - text.size();  // where a match at the end starts
  if (!anyTail) return EqualUpperAscii(value.data() + last, text.data(), text.size());
  if (text.empty()) return true;
  const char first = AsciiUpper(text[0]);
  // %text%: every start from 0 to last is tried, testing the first character before the rest;
  // "%ab%" on "xaby" gives last 2 and finds the text at 1.
  for (size_t at = 0; at <= last; ++at) {
    if (AsciiUpper(value[at]) == first && EqualUpperAscii(value.data() + at + 1, text.data() + 1, text.size() - 1)) {
      return true;
    }
  }
  return false;
}

// MatchLike for ASCII texts ignoring case, a byte at a time.
bool MatchLikeAscii(std::string_view value, std::string_view pattern) {
  if (std::optional<bool> plain = MatchPlainLikeAscii(value, pattern)) return *plain;
  size_t v = 0, p = 0;
  size_t starP = std::string_view::npos, starV = 0;
  while (v < value.size()) {
    if (p < pattern.size()) {
      const char pc = pattern[p];
      if (pc == '%') {
        starP = ++p;
        starV = v;
        continue;
      }
      if (pc == '_' || AsciiUpper(pc) == AsciiUpper(value[v])) {
        ++p;
        ++v;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    p = starP;
    // The backtrack steps one byte, which is one character because Like calls this only when both
    // texts are ASCII.
    v = ++starV;
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  return p == pattern.size();
}

}  // namespace

// Lead bytes 0xF0-0xF7 start 4-byte sequences, 0xE0-0xEF 3-byte ones and 0xC0-0xDF 2-byte ones;
// ASCII, continuation bytes and 0xF8 or above count as one.
size_t Utf8CharSize(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  return 1;
}

size_t Utf8Offset(std::string_view text, size_t index) {
  size_t at = 0;
  // The min clamps an offset that a truncated final sequence pushes past the end. For "aé" (3
  // bytes), index 1 gives 1, and index 2 or beyond gives 3.
  for (size_t i = 0; i < index && at < text.size(); ++i) at += Utf8CharSize(static_cast<unsigned char>(text[at]));
  return std::min(at, text.size());
}

size_t Utf8Length(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); at += Utf8CharSize(static_cast<unsigned char>(text[at]))) ++count;
  return count;
}

std::string_view Utf8Head(std::string_view text, size_t count) { return text.substr(0, Utf8Offset(text, count)); }

TextRules::TextRules(TableLocale locale, const std::string& table) : locale_(locale) {
  if (locale.languageId != 0) collator_ = Collator::ForLanguage(locale.languageId, locale.sortId, table);
}

std::string TextRules::Upper(std::string_view text) const {
  return UpperCase(text, locale_.languageId, locale_.sortId);
}
std::string TextRules::Lower(std::string_view text) const {
  return LowerCase(text, locale_.languageId, locale_.sortId);
}

int TextRules::Compare(std::string_view a, std::string_view b, bool ignoreCase) const {
  if (collator_ == nullptr) {
    if (!ignoreCase) return Sign(a.compare(b));
    if (IsAscii(a) && IsAscii(b)) return CompareAsciiUpper(a, b);
    return Sign(Upper(a).compare(Upper(b)));
  }
  // The collator's result is returned as it is, not passed through Sign; to ignore case, both
  // texts are first upper-cased under the locale.
  if (!ignoreCase) return collator_->Compare(a, b);
  return collator_->Compare(Upper(a), Upper(b));
}

bool TextRules::Like(std::string_view value, std::string_view pattern) const {
  if (collator_ == nullptr) {
    // Language 0 LIKE ignores case: ASCII texts are matched byte by byte, and other texts are
    // upper-cased whole and then matched character by exact bytes.
    if (IsAscii(value) && IsAscii(pattern)) return MatchLikeAscii(value, pattern);
    std::string upperValue = Upper(value);
    std::string upperPattern = Upper(pattern);
    return MatchLike(upperValue, upperPattern, [](std::string_view a, std::string_view b) { return a == b; });
  }
  // Case is not folded here; a character pair matches when its bytes are equal or the collator
  // ranks it equal.
  return MatchLike(value, pattern,
                   [this](std::string_view a, std::string_view b) { return a == b || collator_->Compare(a, b) == 0; });
}

}  // namespace vesk
