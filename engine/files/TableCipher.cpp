/*
 * Encrypts and decrypts units in place with OpenSSL's AES-256-XTS. Each instance holds two EVP
 * contexts, one per direction, both keyed once at construction from the derived cipher key.
 * Encrypt and Decrypt differ only in which context Run picks; Run then resets only the tweak for
 * each unit and processes the unit in one update call. Any OpenSSL failure is raised as an engine
 * error.
 */
#include "engine/files/TableCipher.h"

// Tweak of a unit (16 bytes): its number as uint64 little-endian, then its
// kind (CipherUnit), then zeros.

#include <array>

#include <openssl/evp.h>

#include "engine/files/Coding.h"
#include "engine/files/EngineError.h"

namespace vesk {
namespace {

constexpr size_t kTweakSize = 16;
// The unit number fills bytes 0 to 7 and the kind sits at byte 8, so record slot 3 gives 03 00 00
// 00 00 00 00 00 01 followed by zeros.
constexpr size_t kTweakKindAt = 8;

[[noreturn]] void CipherFailed() { throw EVdbEngineError(VDB_OSUNKNOWN, {}); }

struct ContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using ContextPtr = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

ContextPtr KeyedContext(const DerivedKeys& keys, bool encrypt) {
  ContextPtr context(EVP_CIPHER_CTX_new());
  if (!context) throw EVdbEngineError(VDB_OSENOMEM, {});
  // No tweak is given here: Run supplies one for each unit and leaves the cipher and key as set
  // here.
  if (EVP_CipherInit_ex2(context.get(), EVP_aes_256_xts(), keys.cipherKey.data(), nullptr, encrypt ? 1 : 0,
                         nullptr) != 1) {
    CipherFailed();
  }
  return context;
}

}  // namespace

// The key schedules are set up once; each unit only sets its tweak.
struct TableCipher::Contexts {
  ContextPtr encrypt;
  ContextPtr decrypt;
};

std::shared_ptr<TableCipher> TableCipher::CreateFor(const std::string& password, KeyBlock& block) {
  DerivedKeys keys;
  block = NewKeyBlock(password, keys);
  return std::make_shared<TableCipher>(keys);
}

TableCipher::TableCipher(const DerivedKeys& keys)
    : contexts_(std::make_unique<Contexts>(Contexts{KeyedContext(keys, true), KeyedContext(keys, false)})) {}

TableCipher::~TableCipher() = default;

void TableCipher::Encrypt(CipherUnit kind, uint64_t first, uint8_t* bytes, size_t unitSize, size_t count) {
  Run(true, kind, first, bytes, unitSize, count);
}

void TableCipher::Decrypt(CipherUnit kind, uint64_t first, uint8_t* bytes, size_t unitSize, size_t count) {
  Run(false, kind, first, bytes, unitSize, count);
}

void TableCipher::Run(bool encrypt, CipherUnit kind, uint64_t first, uint8_t* bytes, size_t unitSize,
                      size_t count) {
  // Callers size every unit of an encrypted table to at least one block.
  if (unitSize < kMinCipherUnitSize || unitSize > size_t{INT32_MAX}) CipherFailed();
  EVP_CIPHER_CTX* context = encrypt ? contexts_->encrypt.get() : contexts_->decrypt.get();
  std::array<uint8_t, kTweakSize> tweak{};
  tweak[kTweakKindAt] = static_cast<uint8_t>(kind);
  for (size_t i = 0; i < count; ++i) {
    // Only the number bytes change from unit to unit, since the kind was written once before the
    // loop.
    PutUInt64LE(tweak.data(), first + i);
    uint8_t* unit = bytes + i * unitSize;
    int written = 0;
    // Null cipher and key keep the key schedule and change only the tweak. XTS handles the whole
    // unit in one update, so any other byte count is a failure.
    if (EVP_CipherInit_ex2(context, nullptr, nullptr, tweak.data(), encrypt ? 1 : 0, nullptr) != 1 ||
        EVP_CipherUpdate(context, unit, &written, unit, static_cast<int>(unitSize)) != 1 ||
        static_cast<size_t>(written) != unitSize) {
      CipherFailed();
    }
  }
}

}  // namespace vesk
