/*
 * Maps a table's language and sort IDs to an ICU locale and offers case mapping and comparison in
 * that locale. LocaleOf is the shared step: ID 0 means en_US, and any other pair is joined into
 * one Windows LCID and looked up in ICU. Collators are built once per pair under a process-wide
 * mutex and handed out as shared read-only objects. Each one finds its lowest and highest padding
 * characters when it is built.
 */
#include "engine/files/Collation.h"

#include <unicode/locid.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "engine/files/Ascii.h"
#include "engine/files/EngineError.h"

namespace vesk {
namespace {

// The ICU locale of a Windows language identifier (sort ID in the high word).
std::string LocaleOf(uint16_t languageId, uint16_t sortId) {
  if (languageId == 0) return "en_US";
  char locale[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  // The sort ID fills the high 16 bits, so sort ID 1 with language 0x0407 gives 0x00010407.
  uint32_t lcid = (static_cast<uint32_t>(sortId) << 16) | languageId;
  int32_t length = uloc_getLocaleForLCID(lcid, locale, sizeof locale, &status);
  // An empty result marks the pair as unsupported, and each caller decides whether to fall back or
  // throw.
  if (U_FAILURE(status) || length <= 0) return {};
  return locale;
}

std::string MapCase(std::string_view utf8, uint16_t languageId, uint16_t sortId, bool upper) {
  // Plain ASCII under US rules maps byte by byte; most names are plain ASCII.
  if (languageId == 0 && IsAscii(utf8)) return upper ? AsciiUpper(utf8) : AsciiLower(utf8);
  std::string locale = LocaleOf(languageId, sortId);
  // Unlike ForLanguage, case mapping never fails here: an unknown locale falls back to en_US
  // rules.
  if (locale.empty()) locale = "en_US";
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), utf8.size()));
  icu::Locale icuLocale(locale.c_str());
  if (upper) {
    text.toUpper(icuLocale);
  } else {
    text.toLower(icuLocale);
  }
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

struct Collator::Impl {
  UCollator* collator = nullptr;
  ~Impl() {
    // This also closes the ICU collator when ForLanguage throws after ucol_open has succeeded.
    if (collator != nullptr) ucol_close(collator);
  }
};

Collator::Collator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  // The character map: the lowest and highest of the first 256 code points
  // in this locale's order pad partial keys.
  std::vector<std::string> characters;
  for (char32_t c = 1; c < 256; ++c) {
    // C0 and C1 control characters are skipped, so only printable characters below 256 can pad
    // keys.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
    std::string utf8;
    icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(utf8);
    characters.push_back(utf8);
  }
  // impl_ is set in the initializer list, so Compare already works here.
  lowest_ = highest_ = characters.front();
  for (const std::string& c : characters) {
    if (Compare(c, lowest_) < 0) lowest_ = c;
    if (Compare(c, highest_) > 0) highest_ = c;
  }
}

Collator::~Collator() = default;

int Collator::Compare(std::string_view a, std::string_view b) const {
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult result = ucol_strcollUTF8(impl_->collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                             static_cast<int32_t>(b.size()), &status);
  // If ICU fails, the result falls back to byte order.
  if (U_FAILURE(status)) return a.compare(b);
  return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

std::shared_ptr<const Collator> Collator::ForLanguage(uint16_t languageId, uint16_t sortId, const std::string& table) {
  static std::mutex mutex;
  static std::map<uint32_t, std::shared_ptr<const Collator>> collators;
  // The lock is held through creation, so two threads asking for the same pair get one collator.
  std::lock_guard guard(mutex);
  uint32_t key = (static_cast<uint32_t>(sortId) << 16) | languageId;
  auto found = collators.find(key);
  if (found != collators.end()) return found->second;

  std::string locale = LocaleOf(languageId, sortId);
  if (locale.empty()) ThrowTableError(VDB_CANNOTLOADLDDRV, table);
  UErrorCode status = U_ZERO_ERROR;
  auto impl = std::make_unique<Impl>();
  impl->collator = ucol_open(locale.c_str(), &status);
  if (U_FAILURE(status) || impl->collator == nullptr) ThrowTableError(VDB_CANNOTLOADLDDRV, table);
  // Primary strength ignores both accents and case, and the case level then brings case back as
  // its own tier.
  ucol_setStrength(impl->collator, UCOL_PRIMARY);
  ucol_setAttribute(impl->collator, UCOL_CASE_LEVEL, UCOL_ON, &status);
  auto collator = std::make_shared<const Collator>(std::move(impl));
  collators.emplace(key, collator);
  return collator;
}

bool IsSupportedLanguage(uint16_t languageId, uint16_t sortId) {
  return languageId == 0 || !LocaleOf(languageId, sortId).empty();
}

std::string UpperCase(std::string_view utf8, uint16_t languageId, uint16_t sortId) {
  return MapCase(utf8, languageId, sortId, true);
}

std::string LowerCase(std::string_view utf8, uint16_t languageId, uint16_t sortId) {
  return MapCase(utf8, languageId, sortId, false);
}

}  // namespace vesk
