#pragma once
// UTF-8 helpers: every text the engine stores is UTF-8, and a value cut to a
// byte size is never cut inside a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

// The longest prefix of `text` of at most `maxBytes` bytes that ends on a
// character boundary.
inline std::string_view Utf8Prefix(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t n = maxBytes;
  // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

}  // namespace vesk
