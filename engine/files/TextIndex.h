#pragma once
// The text index ("Sys Text", slot 32): one key per distinct word per
// text-indexed field per record. Key (68 bytes): byte 1, the field number
// (uint16 big-endian), the upper-cased word in 61 bytes (at most 60
// characters, zero-padded) and the record ID in sortable form.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/IndexFile.h"
#include "engine/files/RecordCodec.h"

namespace vesk {

// How texts are split into words. Empty character sets mean the defaults:
// spaces are control characters and white space, include characters are
// letters and digits.
struct TextIndexParameters {
  std::vector<std::string> stopWords;  // upper case
  std::string spaceCharacters;         // UTF-8, each character one space
  std::string includeCharacters;       // UTF-8, each character allowed in a word
};

TextIndexParameters DefaultTextIndexParameters();
// Parameter bytes as stored in the parameter pages, and back (8965 when damaged).
std::vector<uint8_t> EncodeTextIndexParameters(const TextIndexParameters& parameters);
TextIndexParameters DecodeTextIndexParameters(const std::vector<uint8_t>& bytes, const std::string& table);

// The distinct words of `text` the index keeps, upper-cased and cut to 60
// characters, in order of first appearance.
std::vector<std::string> TextIndexWords(std::string_view text, const TextIndexParameters& parameters,
                                        const TableLocale& locale);
// The key of one word; record IDs INT32_MIN and INT32_MAX bound all keys of a word.
std::vector<uint8_t> TextIndexKey(uint16_t field, std::string_view word, int32_t recordId);

// Adds and removes the words of one record's field in the index file's text tree.
class TextIndex {
 public:
  // Reads the stored parameters (defaults when none are stored).
  TextIndex(IndexFile& file, TableLocale locale);

  const TextIndexParameters& Parameters() const { return parameters_; }
  // Stores new parameters; the caller rebuilds the index's keys.
  void SetParameters(const TextIndexParameters& parameters);

  void AddWords(uint16_t field, std::string_view text, int32_t recordId, uint32_t recordNumber);
  void RemoveWords(uint16_t field, std::string_view text, int32_t recordId);
  // Moves a record from its old text to the new one, touching only changed words.
  void ReplaceWords(uint16_t field, std::string_view oldText, std::string_view newText, int32_t recordId,
                    uint32_t recordNumber);

 private:
  IndexFile& file_;
  TableLocale locale_;
  TextIndexParameters parameters_;
};

}  // namespace vesk
