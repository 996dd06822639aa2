#pragma once
// One B-tree of the index file and the keys it holds. Positions are logical
// record numbers: 1 is the first key in index order, Count() the last.
// Subtree counts make every positional call O(log n).

#include <cstdint>
#include <functional>
#include <string>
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

// The order of `count` keys of `codec` (KeySize() bytes each, side by side)
// in the index: positions into `keys`, equal keys kept in their given order
// as one-by-one inserts would leave them.
[[nodiscard]] std::vector<uint32_t> SortEntries(const KeyCodec& codec, const std::vector<uint8_t>& keys);

class IndexTree {
 public:
  virtual ~IndexTree() = default;

  virtual const KeyCodec& Keys() const = 0;
  // Inserts a key with its record number (slot number in the data file).
  // Raises 9479 when the file cannot grow, 8965 on a damaged page.
  virtual void Insert(const uint8_t* key, uint32_t recordNumber) = 0;
  // Removes the entry with exactly this key; false when absent.
  virtual bool Remove(const uint8_t* key) = 0;
  // Whether an entry has exactly these key bytes. Under a locale, keys that
  // differ in bytes may still compare equal (accents): a unique-key check
  // compares the entry at LowerBound with Keys().Compare instead.
  virtual bool Contains(const uint8_t* key) = 0;

  virtual uint32_t Count() = 0;
  // Position of the first key >= `key` (Count() + 1 when none).
  virtual uint32_t LowerBound(const uint8_t* key) = 0;
  // Position of the first key > `key` (Count() + 1 when none).
  virtual uint32_t UpperBound(const uint8_t* key) = 0;
  // The key and record number at `position` (1..Count()).
  virtual void EntryAt(uint32_t position, std::vector<uint8_t>& key, uint32_t& recordNumber) = 0;
  // The first entry whose key is >= `key` (> `key` when `after`), found by
  // key alone: O(log n) also in indexes without subtree counts, such as the
  // text index. False when there is none.
  virtual bool Seek(const uint8_t* key, bool after, std::vector<uint8_t>& found, uint32_t& recordNumber) = 0;
  // Visits the entries at positions first..last (clamped to 1..Count()) in
  // order, walking the leaf level: O(log n + k) where positions one by one
  // cost O(k log n). `visit` sees a key valid only during the call and must
  // not change the tree.
  using EntryVisitor = std::function<void(const uint8_t* key, uint32_t recordNumber)>;
  virtual void ForEachEntry(uint32_t first, uint32_t last, const EntryVisitor& visit) = 0;
  // Adds entries at once, already in index order (see SortEntries): `feed`
  // hands each to the function it is given, key and record number, the key
  // valid during the call only. An empty tree is written level by level with
  // full pages, far faster than one Insert per entry; otherwise each entry
  // is inserted.
  using EntryFeed = std::function<void(const EntryVisitor& add)>;
  virtual void BuildSorted(const EntryFeed& feed) = 0;
  // The same from `count` entries side by side: `keys` holds KeySize() bytes
  // per entry and `records` their record numbers.
  void BuildSorted(const uint8_t* keys, const uint32_t* records, size_t count);
};

}  // namespace vesk
