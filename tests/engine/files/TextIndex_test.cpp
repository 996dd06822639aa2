/*
 * Checks the text index on three fronts: how text is split into indexed words under a set of
 * parameters, the byte layout of a word's tree key, and a TextIndex bound to an IndexFile. That
 * TextIndex adds, replaces and removes word entries in the file's text-index tree. It also keeps
 * its parameters in the file, so they survive reopening, can grow past one page, and return to the
 * defaults after Clear.
 */
#include "engine/files/TextIndex.h"

#include <gtest/gtest.h>

#include "engine/files/BTree.h"
#include "tests/engine/files/IndexTestFixture.h"

namespace vesk {
namespace {

using testing::FieldList;
using testing::NewIndexFile;
using Words = std::vector<std::string>;

TEST(TextIndexTest, SplitsTextIntoKeptWords) {
  const TextIndexParameters defaults = DefaultTextIndexParameters();
  struct Case {
    const char* text;
    Words words;
  };
  // The defaults uppercase words, drop stop words such as THE and OF, and keep a repeated word
  // once (FOX appears twice but is listed once). Accented letters are uppercased too.
  const Case cases[] = {
      {"The quick, brown fox\tjumps over\nthe (lazy) fox", {"QUICK", "BROWN", "FOX", "JUMPS", "OVER", "LAZY"}},
      {"dog's e-mail 42 été", {"42", "ÉTÉ"}},  // inner punctuation keeps a word out
      {"a an and of", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(TextIndexWords(c.text, defaults, {}), c.words) << c.text;

  // A 70-character word is cut to its first 60 characters.
  Words longWord = TextIndexWords(std::string(70, 'x'), defaults, {});
  ASSERT_EQ(longWord.size(), 1u);
  EXPECT_EQ(longWord[0], std::string(60, 'X'));

  TextIndexParameters custom;
  custom.spaceCharacters = ";";
  custom.includeCharacters = "abc ";
  custom.stopWords = {"ABC"};
  // Only ';' splits here, so "ab c" keeps its space. "abc" matches the stop word ABC after
  // uppercasing. "abd" is dropped because 'd' is not an included character.
  EXPECT_EQ(TextIndexWords("ab c;abc;abd;ca", custom, {}), (Words{"AB C", "CA"}));
}

TEST(TextIndexTest, KeyBytes) {
  // For field 3, word FOX and id 7: byte 0 is 1, byte 2 is 3, and the word starts at byte 3,
  // zero-padded up to byte 64. The last four bytes are 0x80 0 0 7, which is 7 big-endian with the
  // top bit set.
  std::vector<uint8_t> expected(68, 0);
  expected[0] = 1;
  expected[2] = 3;
  expected[3] = 'F';
  expected[4] = 'O';
  expected[5] = 'X';
  expected[64] = 0x80;
  expected[67] = 7;
  EXPECT_EQ(TextIndexKey(3, "FOX", 7), expected);
}

TEST(TextIndexTest, WordsAndParametersLiveInTheIndexFile) {
  FieldList fields;
  fields.String(200);
  auto file = NewIndexFile("Text", fields.Fields(), std::nullopt, {});
  {
    IndexFile index(file, fields.Fields(), TableLocale{});
    TextIndex text(index, {});
    EXPECT_EQ(text.Parameters().stopWords.size(), 22u);
    for (int32_t id = 1; id <= 3000; ++id)
      text.AddWords(1, "record number " + std::to_string(id) + " of the big test", id, static_cast<uint32_t>(id));
    BTree& tree = index.Tree(kTextIndexSlot);
    EXPECT_EQ(tree.Count(), 3000u * 5);
    // Keys built with the lowest and highest ids bracket every NUMBER entry in field 1, one per
    // record.
    const auto low = TextIndexKey(1, "NUMBER", INT32_MIN);
    const auto high = TextIndexKey(1, "NUMBER", INT32_MAX);
    EXPECT_EQ(tree.UpperBound(high.data()) - tree.LowerBound(low.data()), 3000u);
    // The old words lose NUMBER, BIG and TEST, and the new words gain SMALL, for a net change of
    // -2. Removing record 6 then drops its five entries.
    text.ReplaceWords(1, "record number 5 of the big test", "record 5 small", 5, 5);
    text.RemoveWords(1, "record number 6 of the big test", 6);
    EXPECT_EQ(tree.Count(), 3000u * 5 - 2 - 5);

    // Parameters longer than a page spread over a chain of parameter pages.
    TextIndexParameters parameters;
    // 1500 stop words do not fit one page, so saving them builds a chain of parameter pages.
    for (int i = 0; i < 1500; ++i) parameters.stopWords.push_back("STOP" + std::to_string(i));
    parameters.includeCharacters = "abcdefghijklmnopqrstuvwxyz0123456789";
    text.SetParameters(parameters);
    index.Flush();
    EXPECT_EQ(index.CheckIntegrity(), "");
  }
  // Reopening the file must read back the 1500 saved stop words.
  IndexFile index(file, fields.Fields(), TableLocale{});
  EXPECT_EQ(TextIndex(index, {}).Parameters().stopWords.size(), 1500u);
  TextIndex(index, {}).SetParameters(DefaultTextIndexParameters());  // shorter: pages freed
  EXPECT_EQ(index.CheckIntegrity(), "");
  // Clear empties the word tree and also brings back the 22 default stop words.
  index.Clear();
  EXPECT_EQ(index.Tree(kTextIndexSlot).Count(), 0u);
  EXPECT_EQ(TextIndex(index, {}).Parameters().stopWords.size(), 22u);
  EXPECT_EQ(index.CheckIntegrity(), "");
}

}  // namespace
}  // namespace vesk
