#include "engine/files/KeyDerivation.h"

// Key block of an encrypted table (64 bytes, in the data file right after the
// header; DataFile.cpp):
//
//   offset  size  meaning
//   0       4     magic "VKB1"
//   4       1     key derivation function: 1 = scrypt
//   5       1     log2 of scrypt's cost N
//   6       1     scrypt's block size r
//   7       1     scrypt's parallelism p
//   8       16    salt, random per table
//   24      32    verifier: HMAC-SHA256 of kVerifierText under the verifier key
//   56      8     checksum: the first 8 bytes of SHA-256 of bytes 0 to 55
//
// scrypt(password, salt) gives 96 bytes: the two AES-256 keys of XTS (64),
// then the verifier key (32). The verifier shows whether a password is the
// table's without decrypting anything; the checksum tells a damaged block
// (8961) from a wrong password (10498). Neither is a secret.

#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "engine/files/EngineError.h"

namespace vesk {
namespace {

constexpr size_t kMagicAt = 0;
constexpr size_t kKdfAt = 4;
constexpr size_t kLogNAt = 5;
constexpr size_t kRAt = 6;
constexpr size_t kPAt = 7;
constexpr size_t kSaltAt = 8;
constexpr size_t kVerifierAt = 24;
constexpr size_t kChecksumAt = 56;
constexpr size_t kChecksumSize = 8;
static_assert(kSaltAt + kSaltSize == kVerifierAt);
static_assert(kVerifierAt + kVerifierSize == kChecksumAt);
static_assert(kChecksumAt + kChecksumSize == kKeyBlockSize);

constexpr uint8_t kMagic[4] = {'V', 'K', 'B', '1'};
constexpr uint8_t kKdfScrypt = 1;
constexpr char kVerifierText[] = "Vesk table password verifier";

// Costs accepted from a file: scrypt needs 128 x r x N bytes, held to 256 MiB.
constexpr uint8_t kMinLogN = 10;
constexpr uint8_t kMaxLogN = 20;
constexpr uint8_t kMaxR = 16;
constexpr uint8_t kMaxP = 4;
constexpr uint64_t kMaxScryptMemory = uint64_t{256} << 20;
// What EVP_PBE_scrypt may allocate: the block above plus its own working space.
constexpr uint64_t kScryptMemoryAllowance = 2 * kMaxScryptMemory;

[[noreturn]] void DerivationFailed() { throw EVdbEngineError(VDB_OSENOMEM, {}); }

bool CostAccepted(const KeyBlock& b) {
  if (b.scryptLogN < kMinLogN || b.scryptLogN > kMaxLogN) return false;
  if (b.scryptR < 1 || b.scryptR > kMaxR || b.scryptP < 1 || b.scryptP > kMaxP) return false;
  return uint64_t{128} * b.scryptR * (uint64_t{1} << b.scryptLogN) <= kMaxScryptMemory;
}

void Checksum(const uint8_t* bytes, uint8_t* out) {
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes, kChecksumAt, digest, &length, EVP_sha256(), nullptr) != 1) DerivationFailed();
  std::memcpy(out, digest, kChecksumSize);
}

void Verifier(const DerivedKeys& keys, std::array<uint8_t, kVerifierSize>& out) {
  unsigned int length = 0;
  const auto* text = reinterpret_cast<const unsigned char*>(kVerifierText);
  if (HMAC(EVP_sha256(), keys.verifierKey.data(), static_cast<int>(keys.verifierKey.size()), text,
           sizeof kVerifierText - 1, out.data(), &length) == nullptr ||
      length != kVerifierSize) {
    DerivationFailed();
  }
}

void Derive(const std::string& password, const KeyBlock& block, DerivedKeys& keys) {
  std::array<uint8_t, kCipherKeySize + kVerifierKeySize> material;
  const int done = EVP_PBE_scrypt(password.data(), password.size(), block.salt.data(), block.salt.size(),
                                  uint64_t{1} << block.scryptLogN, block.scryptR, block.scryptP,
                                  kScryptMemoryAllowance, material.data(), material.size());
  if (done != 1) {
    OPENSSL_cleanse(material.data(), material.size());
    DerivationFailed();
  }
  std::memcpy(keys.cipherKey.data(), material.data(), kCipherKeySize);
  std::memcpy(keys.verifierKey.data(), material.data() + kCipherKeySize, kVerifierKeySize);
  OPENSSL_cleanse(material.data(), material.size());
}

}  // namespace

DerivedKeys::~DerivedKeys() {
  OPENSSL_cleanse(cipherKey.data(), cipherKey.size());
  OPENSSL_cleanse(verifierKey.data(), verifierKey.size());
}

void EncodeKeyBlock(const KeyBlock& b, uint8_t* p) {
  std::memset(p, 0, kKeyBlockSize);
  std::memcpy(p + kMagicAt, kMagic, sizeof kMagic);
  p[kKdfAt] = kKdfScrypt;
  p[kLogNAt] = b.scryptLogN;
  p[kRAt] = b.scryptR;
  p[kPAt] = b.scryptP;
  std::memcpy(p + kSaltAt, b.salt.data(), kSaltSize);
  std::memcpy(p + kVerifierAt, b.verifier.data(), kVerifierSize);
  Checksum(p, p + kChecksumAt);
}

bool DecodeKeyBlock(const uint8_t* p, KeyBlock& b) {
  uint8_t checksum[kChecksumSize];
  Checksum(p, checksum);
  if (std::memcmp(p + kMagicAt, kMagic, sizeof kMagic) != 0 || p[kKdfAt] != kKdfScrypt ||
      std::memcmp(p + kChecksumAt, checksum, kChecksumSize) != 0) {
    return false;
  }
  KeyBlock read;
  read.scryptLogN = p[kLogNAt];
  read.scryptR = p[kRAt];
  read.scryptP = p[kPAt];
  std::memcpy(read.salt.data(), p + kSaltAt, kSaltSize);
  std::memcpy(read.verifier.data(), p + kVerifierAt, kVerifierSize);
  if (!CostAccepted(read)) return false;
  b = read;
  return true;
}

KeyBlock NewKeyBlock(const std::string& password, DerivedKeys& keys) {
  KeyBlock block;
  if (RAND_bytes(block.salt.data(), static_cast<int>(block.salt.size())) != 1) DerivationFailed();
  Derive(password, block, keys);
  Verifier(keys, block.verifier);
  return block;
}

bool DeriveKeys(const std::string& password, const KeyBlock& block, DerivedKeys& keys) {
  Derive(password, block, keys);
  std::array<uint8_t, kVerifierSize> expected;
  Verifier(keys, expected);
  return CRYPTO_memcmp(expected.data(), block.verifier.data(), kVerifierSize) == 0;
}

}  // namespace vesk
