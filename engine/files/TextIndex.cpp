// Text-index parameters as stored across the parameter pages (little-endian):
//
// | Size | Content                                                   |
// |------|-----------------------------------------------------------|
// | 4    | Length n1 of the stop words                               |
// | n1   | Stop words, UTF-8, separated by one blank                 |
// | 4    | Length n2 of the space characters (0 = defaults)          |
// | n2   | Space characters, UTF-8                                   |
// | 4    | Length n3 of the include characters (0 = defaults)        |
// | n3   | Include characters, UTF-8                                 |

#include "engine/files/TextIndex.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/files/BTree.h"
#include "engine/files/Coding.h"
#include "engine/files/EngineError.h"
#include "engine/files/KeyCodec.h"
#include "engine/files/Utf8.h"

namespace vesk {
namespace {

constexpr size_t kWordOffset = 3;  // marker byte + field number
constexpr size_t kWordBytes = 61;
constexpr size_t kMaxWordCharacters = 60;
constexpr uint8_t kTextKeyMarker = 1;

// Code points of a UTF-8 text; invalid bytes become U+FFFD.
std::vector<std::pair<UChar32, std::string_view>> Characters(std::string_view text) {
  std::vector<std::pair<UChar32, std::string_view>> out;
  const int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
    out.emplace_back(c < 0 ? 0xFFFD : c, text.substr(start, i - start));
  }
  return out;
}

bool Contains(const std::string& set, std::string_view character) {
  return !character.empty() && set.find(character) != std::string::npos;
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
  uint8_t length[4];
  PutUInt32LE(length, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), length, length + 4);
  out.insert(out.end(), text.begin(), text.end());
}

std::string GetText(const std::vector<uint8_t>& bytes, size_t& at, const std::string& table) {
  if (bytes.size() - at < 4) ThrowTableError(VDB_INDEXCORRUPT, table);
  const uint32_t length = GetUInt32LE(bytes.data() + at);
  at += 4;
  if (bytes.size() - at < length) ThrowTableError(VDB_INDEXCORRUPT, table);
  std::string text(bytes.begin() + at, bytes.begin() + at + length);
  at += length;
  return text;
}

}  // namespace

TextIndexParameters DefaultTextIndexParameters() {
  TextIndexParameters parameters;
  parameters.stopWords = {"A",  "AN", "AND",  "BE",   "FOR",  "HOW",  "IN",   "IS",    "IT",  "OF",   "ON",
                          "OR", "THAT", "THE", "THIS", "TO",  "WAS",  "WHAT", "WHEN", "WHICH", "WHY", "WILL"};
  return parameters;
}

std::vector<uint8_t> EncodeTextIndexParameters(const TextIndexParameters& parameters) {
  std::string stopWords;
  for (const std::string& word : parameters.stopWords) stopWords += (stopWords.empty() ? "" : " ") + word;
  std::vector<uint8_t> bytes;
  PutText(bytes, stopWords);
  PutText(bytes, parameters.spaceCharacters);
  PutText(bytes, parameters.includeCharacters);
  return bytes;
}

TextIndexParameters DecodeTextIndexParameters(const std::vector<uint8_t>& bytes, const std::string& table) {
  TextIndexParameters parameters;
  size_t at = 0;
  std::string stopWords = GetText(bytes, at, table);
  for (size_t from = 0; from < stopWords.size();) {
    size_t blank = std::min(stopWords.find(' ', from), stopWords.size());
    if (blank > from) parameters.stopWords.push_back(stopWords.substr(from, blank - from));
    from = blank + 1;
  }
  parameters.spaceCharacters = GetText(bytes, at, table);
  parameters.includeCharacters = GetText(bytes, at, table);
  return parameters;
}

std::vector<std::string> TextIndexWords(std::string_view text, const TextIndexParameters& parameters,
                                        const TableLocale& locale) {
  auto isSpace = [&](UChar32 c, std::string_view utf8) {
    if (!parameters.spaceCharacters.empty()) return Contains(parameters.spaceCharacters, utf8);
    return u_iscntrl(c) || u_isUWhiteSpace(c) || c == ' ';
  };
  auto isIncluded = [&](UChar32 c, std::string_view utf8) {
    if (!parameters.includeCharacters.empty()) return Contains(parameters.includeCharacters, utf8);
    return u_isalnum(c) != 0;
  };
  std::vector<std::string> words;
  std::vector<std::pair<UChar32, std::string_view>> word;
  auto finish = [&] {
    // Punctuation around a word ("fox," or "(fox)") is not part of it; a word
    // with any other character that is not an include character is not indexed.
    auto inner = [&](const auto& ch) { return isIncluded(ch.first, ch.second) || u_isalnum(ch.first); };
    auto first = std::find_if(word.begin(), word.end(), inner);
    auto last = std::find_if(word.rbegin(), word.rend(), inner);
    std::string text;
    bool kept = first != word.end();
    for (auto it = first; kept && it != last.base(); ++it) {
      kept = isIncluded(it->first, it->second);
      text += it->second;
    }
    word.clear();
    if (!kept) return;
    std::string upper = KeyUpperCase(text, locale);
    size_t cut = 0;
    for (size_t n = 0; cut < upper.size() && n < kMaxWordCharacters; ++n) {
      ++cut;
      while (cut < upper.size() && (static_cast<unsigned char>(upper[cut]) & 0xC0) == 0x80) ++cut;
    }
    upper = std::string(Utf8Prefix(std::string_view(upper).substr(0, cut), kWordBytes - 1));
    bool stop = std::find(parameters.stopWords.begin(), parameters.stopWords.end(), upper) != parameters.stopWords.end();
    if (!stop && std::find(words.begin(), words.end(), upper) == words.end()) words.push_back(upper);
  };
  for (const auto& character : Characters(text)) {
    if (isSpace(character.first, character.second)) {
      finish();
    } else {
      word.push_back(character);
    }
  }
  finish();
  return words;
}

std::vector<uint8_t> TextIndexKey(uint16_t field, std::string_view word, int32_t recordId) {
  std::vector<uint8_t> key(kWordOffset + kWordBytes + 4, 0);
  key[0] = kTextKeyMarker;
  PutUInt16BE(key.data() + 1, field);
  word = Utf8Prefix(word, kWordBytes - 1);
  std::memcpy(key.data() + kWordOffset, word.data(), word.size());
  PutSortableInt32(key.data() + kWordOffset + kWordBytes, recordId);
  return key;
}

TextIndex::TextIndex(IndexFile& file, TableLocale locale) : file_(file), locale_(locale) {
  std::vector<uint8_t> stored = file.ReadTextParameters();
  parameters_ = stored.empty() ? DefaultTextIndexParameters() : DecodeTextIndexParameters(stored, file.TableName());
}

void TextIndex::SetParameters(const TextIndexParameters& parameters) {
  file_.WriteTextParameters(EncodeTextIndexParameters(parameters));
  parameters_ = parameters;
}

void TextIndex::AddWords(uint16_t field, std::string_view text, int32_t recordId, uint32_t recordNumber) {
  BTree& tree = file_.Tree(kTextIndexSlot);
  for (const std::string& word : TextIndexWords(text, parameters_, locale_)) {
    std::vector<uint8_t> key = TextIndexKey(field, word, recordId);
    if (!tree.Contains(key.data())) tree.Insert(key.data(), recordNumber);
  }
}

void TextIndex::RemoveWords(uint16_t field, std::string_view text, int32_t recordId) {
  BTree& tree = file_.Tree(kTextIndexSlot);
  for (const std::string& word : TextIndexWords(text, parameters_, locale_))
    (void)tree.Remove(TextIndexKey(field, word, recordId).data());
}

void TextIndex::ReplaceWords(uint16_t field, std::string_view oldText, std::string_view newText, int32_t recordId,
                             uint32_t recordNumber) {
  BTree& tree = file_.Tree(kTextIndexSlot);
  std::vector<std::string> oldWords = TextIndexWords(oldText, parameters_, locale_);
  std::vector<std::string> newWords = TextIndexWords(newText, parameters_, locale_);
  for (const std::string& word : oldWords)
    if (std::find(newWords.begin(), newWords.end(), word) == newWords.end())
      (void)tree.Remove(TextIndexKey(field, word, recordId).data());
  for (const std::string& word : newWords) {
    std::vector<uint8_t> key = TextIndexKey(field, word, recordId);
    if (std::find(oldWords.begin(), oldWords.end(), word) == oldWords.end() && !tree.Contains(key.data()))
      tree.Insert(key.data(), recordNumber);
  }
}

}  // namespace vesk
