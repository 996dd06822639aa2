#pragma once
// The keys of the index file: how a record's fields become a sortable key,
// search keys, and the comparison of keys in index order.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/FieldTypes.h"
#include "engine/files/IndexFile.h"
#include "engine/files/RecordCodec.h"

namespace vesk {

// Builds and compares the keys of one index (sortable forms, null flags,
// descending fields, record-ID suffix of non-unique indexes, locale
// comparison for a non-zero language ID).
class KeyCodec {
 public:
  KeyCodec(const IndexDefinition& index, int slot, const std::vector<FieldDefinition>& fields, TableLocale locale,
           const std::string& table);

  size_t KeySize() const;
  // The key of a record slot image (slot 31: status byte + sortable record ID).
  std::vector<uint8_t> RecordKey(const uint8_t* recordSlot) const;
  // The same key written to `key` (KeySize() bytes), for passes over many records.
  void PutRecordKey(const uint8_t* recordSlot, uint8_t* key) const;

  enum class Fill { Low, High };
  // A search key from values of the first values.size() key fields; when
  // `partialLength` > 0 the last value is a string compared over that many
  // characters. The rest is padded low or high (swapped by the caller for a
  // descending index as the search rules say). `matchLength` receives the
  // number of leading key bytes a match must share (the whole key when every
  // field of a unique index is given).
  std::vector<uint8_t> SearchKey(const std::vector<FieldValue>& values, size_t partialLength, Fill fill,
                                 size_t& matchLength) const;

  // Three-way comparison in index order (descending applied).
  int Compare(const uint8_t* a, const uint8_t* b) const;
  // Whether Compare is plain byte order (no collation, nothing descending),
  // so that a sort may look at the bytes alone.
  bool ComparesBytes() const;
  // Whether `key` starts with the first `matchLength` bytes of `search`, in the
  // index's comparison (locale-aware for strings of a non-zero language).
  bool PrefixMatches(const uint8_t* key, const uint8_t* search, size_t matchLength) const;

  ~KeyCodec();
  KeyCodec(KeyCodec&&) noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Bytes of a field's value in a key (without its null-flag byte).
[[nodiscard]] uint32_t IndexedFieldSize(const FieldDefinition& field);

// Upper-cases a key text in the table's locale (en_US rules for language 0).
[[nodiscard]] std::string KeyUpperCase(std::string_view text, const TableLocale& locale);

}  // namespace vesk
