#pragma once
// The keys of an encrypted table and the key block that its data file keeps
// for them. Keys come from the password through scrypt with a random salt of
// the table's own; the block holds the salt, the cost of the derivation and a
// verifier that tells a right password from a wrong one. The password itself
// is stored nowhere. Layout of the block in KeyDerivation.cpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk {

constexpr size_t kKeyBlockSize = 64;
constexpr size_t kSaltSize = 16;
constexpr size_t kVerifierSize = 32;        // HMAC-SHA256
constexpr size_t kCipherKeySize = 64;       // AES-256-XTS: a data key and a tweak key
constexpr size_t kVerifierKeySize = 32;
constexpr uint8_t kDefaultScryptLogN = 15;  // N = 32768, r = 8: 32 MiB and well under a second per try
constexpr uint8_t kDefaultScryptR = 8;
constexpr uint8_t kDefaultScryptP = 1;

// What the key block holds.
struct KeyBlock {
  uint8_t scryptLogN = kDefaultScryptLogN;
  uint8_t scryptR = kDefaultScryptR;
  uint8_t scryptP = kDefaultScryptP;
  std::array<uint8_t, kSaltSize> salt{};
  std::array<uint8_t, kVerifierSize> verifier{};

  bool operator==(const KeyBlock&) const = default;
};

// Key material derived from a password; wiped when destroyed.
struct DerivedKeys {
  DerivedKeys() = default;
  DerivedKeys(const DerivedKeys&) = delete;
  DerivedKeys& operator=(const DerivedKeys&) = delete;
  ~DerivedKeys();

  std::array<uint8_t, kCipherKeySize> cipherKey{};
  std::array<uint8_t, kVerifierKeySize> verifierKey{};
};

// Writes the kKeyBlockSize bytes of `block`, with their checksum.
void EncodeKeyBlock(const KeyBlock& block, uint8_t* out);
// Reads kKeyBlockSize bytes. False when the block is damaged: wrong magic or
// checksum, or a derivation cost outside what this engine accepts (so a bad
// file cannot make it spend unbounded memory or time).
[[nodiscard]] bool DecodeKeyBlock(const uint8_t* in, KeyBlock& block);

// A new block for `password` (random salt, default cost); `keys` receives
// the keys it verifies. Raises 11016 when the derivation fails.
KeyBlock NewKeyBlock(const std::string& password, DerivedKeys& keys);
// Derives the keys of `password` under `block`; false when the verifier
// refuses the password. Raises 11016 when the derivation fails.
[[nodiscard]] bool DeriveKeys(const std::string& password, const KeyBlock& block, DerivedKeys& keys);

}  // namespace vesk
