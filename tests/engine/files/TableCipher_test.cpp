// The key block's bytes and the unit cipher of encrypted tables.

#include "engine/files/TableCipher.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/files/EngineError.h"
#include "engine/files/KeyDerivation.h"
#include "tests/support/ErrorCode.h"

namespace vesk::testing {
namespace {

// Salt bytes count up from 1 and verifier bytes count up from 100, so every byte is distinct and
// nonzero. The cost fields keep the defaults of KeyBlock, which the first test shows decode as
// accepted.
KeyBlock SampleBlock() {
  KeyBlock block;
  std::iota(block.salt.begin(), block.salt.end(), uint8_t{1});
  std::iota(block.verifier.begin(), block.verifier.end(), uint8_t{100});
  return block;
}

TEST(KeyBlockTest, ReadsBackWhatWasWrittenAndRefusesAnyDamage) {
  uint8_t bytes[kKeyBlockSize];
  EncodeKeyBlock(SampleBlock(), bytes);
  EXPECT_EQ(std::string(bytes, bytes + 4), "VKB1");
  KeyBlock read;
  ASSERT_TRUE(DecodeKeyBlock(bytes, read));
  EXPECT_EQ(read, SampleBlock());

  // Each offset gets one flipped bit. The offsets cover the first magic byte, the bytes just after
  // the magic, and points through offset 63. Decoding must refuse every one of these single-bit
  // changes.
  for (size_t offset : {0u, 4u, 5u, 6u, 7u, 8u, 23u, 24u, 55u, 56u, 63u}) {
    uint8_t damaged[kKeyBlockSize];
    std::copy(bytes, bytes + kKeyBlockSize, damaged);
    damaged[offset] ^= 0x01;
    EXPECT_FALSE(DecodeKeyBlock(damaged, read)) << "byte " << offset;
  }
}

TEST(KeyBlockTest, RefusesCostsThatWouldExhaustMemoryOrTimeEvenWithAValidChecksum) {
  struct Case {
    uint8_t logN, r, p;
    bool accepted;
  };
  // logN 15 and 18 pass, while 19 and 9 fail. r must lie between 1 and 16, since 0 and 17 fail. p
  // must lie between 1 and 4, since 0 and 5 fail. Encoding writes a matching checksum, so any
  // refusal comes from the cost checks.
  const Case cases[] = {
      {15, 8, 1, true}, {18, 8, 1, true},  {19, 8, 1, false}, {9, 8, 1, false},
      {15, 0, 1, false}, {15, 17, 1, false}, {15, 8, 0, false}, {15, 8, 5, false},
  };
  for (const Case& c : cases) {
    KeyBlock block = SampleBlock();
    block.scryptLogN = c.logN;
    block.scryptR = c.r;
    block.scryptP = c.p;
    uint8_t bytes[kKeyBlockSize];
    EncodeKeyBlock(block, bytes);
    KeyBlock read;
    EXPECT_EQ(DecodeKeyBlock(bytes, read), c.accepted) << int(c.logN) << " " << int(c.r) << " " << int(c.p);
  }
}

class TableCipherTest : public ::testing::Test {
 protected:
  TableCipherTest() {
    DerivedKeys keys;
    // Cipher key bytes count up from 7. Only this key feeds the cipher.
    std::iota(keys.cipherKey.begin(), keys.cipherKey.end(), uint8_t{7});
    cipher_ = std::make_unique<TableCipher>(keys);
  }
  std::unique_ptr<TableCipher> cipher_;
};

TEST_F(TableCipherTest, UnitsOfAnyLengthFromOneBlockRoundTripAndDifferByTweak) {
  for (size_t size : {16u, 17u, 51u, 768u}) {
    const std::vector<uint8_t> plain(size * 2, 0xAB);  // two equal units
    std::vector<uint8_t> bytes = plain;
    // A count of 2 encrypts two units of `size` bytes, numbered 5 and 6. Equal plaintexts must
    // still come out different because the unit number enters the cipher.
    cipher_->Encrypt(CipherUnit::RecordSlot, 5, bytes.data(), size, 2);
    EXPECT_NE(bytes, plain) << size;
    EXPECT_FALSE(std::equal(bytes.begin(), bytes.begin() + size, bytes.begin() + size)) << "slot 5 and 6, " << size;

    std::vector<uint8_t> otherKind(plain.begin(), plain.begin() + size);
    // Same unit number 5, but as an index page. The kind must change the output as well.
    cipher_->Encrypt(CipherUnit::IndexPage, 5, otherKind.data(), size);
    EXPECT_FALSE(std::equal(otherKind.begin(), otherKind.end(), bytes.begin())) << "same number, other kind";

    // The argument order here is buffer, first slot, count, size, which differs from Encrypt.
    cipher_->DecryptSlots(bytes.data(), 5, 2, static_cast<uint32_t>(size));
    EXPECT_EQ(bytes, plain) << size;
  }
}

TEST_F(TableCipherTest, AUnitShorterThanOneBlockIsRefused) {
  // 15 bytes is one short of a 16-byte block, the smallest size accepted above.
  uint8_t bytes[15] = {};
  EXPECT_NE(ErrorCodeOf([&] { cipher_->Encrypt(CipherUnit::RecordSlot, 1, bytes, sizeof bytes); }), 0);
}

}  // namespace
}  // namespace vesk::testing
