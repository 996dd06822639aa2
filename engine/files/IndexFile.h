#pragma once
// The index file <name>.IDX: a 4096-byte header holding 33 index definition
// slots, then 4096-byte pages of B-trees with subtree counts. Layout tables
// are in IndexFile.cpp and IndexPage.cpp. One IndexFile per open table in the
// process; not thread-safe (the table serialises its users).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/files/FieldTypes.h"
#include "engine/files/OsFile.h"
#include "engine/files/RecordCodec.h"

namespace vesk {

class TableCipher;

constexpr uint32_t kIndexPageSize = 4096;
constexpr int kPrimarySlot = 0;
constexpr int kMaxSecondaryIndexes = 30;
constexpr int kPhysicalIndexSlot = 31;  // "Sys Deleted"
constexpr int kTextIndexSlot = 32;      // "Sys Text"
constexpr int kMaxKeyFields = 16;
constexpr uint32_t kMaxKeyFieldBytes = 522;

enum KeyCompression : uint8_t { kCompressNone = 0, kCompressDuplicate = 1, kCompressTrailing = 2, kCompressFull = 3 };

// One index as held in memory (the 120-byte definition slot).
struct IndexDefinition {
  std::string name;  // empty for the primary index
  uint16_t keySize = 0;
  bool descending = false;
  bool caseInsensitive = false;
  bool unique = false;
  uint8_t compression = kCompressNone;
  std::vector<uint16_t> fieldNumbers;  // key fields in key order, at most 16
  std::vector<bool> fieldDescending;   // one per key field
  int32_t rootPage = 0;
  int32_t firstFreePage = 0;
  int32_t firstParameterPage = 0;  // text index only
  bool noSubtreeCounts = false;
  bool temporary = false;
};

// Checks a definition against the table's fields and computes its key size.
// Raises 10010, 10022, 10023, 10026, 9487, 12292 (naming the primary index
// "Primary" in definition errors).
void PrepareIndexDefinition(IndexDefinition& index, bool primary, const std::vector<FieldDefinition>& fields,
                            const std::string& table);

class IndexFile {
 public:
  // Writes a new index file: version 5, no pages, slots 31 and 32 set up.
  // `primary` absent sets the no-primary-index flag. The definitions must have
  // passed PrepareIndexDefinition. `textFields` are the text-indexed fields.
  // An encrypted table's file is written with its data file's cipher.
  static void Create(OsFile& file, const std::optional<IndexDefinition>& primary,
                     const std::vector<IndexDefinition>& secondaries, const std::vector<uint16_t>& textFields,
                     const std::shared_ptr<TableCipher>& cipher = nullptr);

  // Reads and validates the header (8961, 12035). `cipher` is the data
  // file's (nullptr for a plain table): the header and every page are
  // decrypted as read and encrypted as written.
  IndexFile(std::shared_ptr<OsFile> file, const std::vector<FieldDefinition>& fields, TableLocale locale,
            std::shared_ptr<TableCipher> cipher = nullptr);
  ~IndexFile();

  OsFile& File() { return *file_; }
  const std::string& TableName() const { return file_->TableName(); }

  bool HasPrimaryIndex() const;
  int SecondaryCount() const;
  // Slots: 0 primary, 1..SecondaryCount() secondary, 31, 32.
  const IndexDefinition& Definition(int slot) const;
  // Slot of the index named `name` (without regard to case; empty = primary).
  std::optional<int> FindIndex(const std::string& name) const;

  int32_t ActiveRecordCount() const;
  void IncActiveRecordCount();
  void DecActiveRecordCount();

  // Checks the definition (PrepareIndexDefinition), stores it in the next
  // slot (10027, 9487) with an empty tree; the caller fills it from the
  // records. Returns its slot.
  int AddSecondaryIndex(IndexDefinition index);
  // Frees the tree's pages and closes the gap in the slot list (10055 for the primary).
  void DeleteIndex(int slot);
  // Empties every tree, free chain and the record count (text parameters kept).
  void Clear();

  // Index maintenance for one slot (see BTree.h for walking). The
  // reference stays valid until DeleteIndex or until CheckForChanges sees
  // another writer's change of the index's definition.
  class BTree& Tree(int slot);

  // The stored parameters of the text index (parameter pages, type 4),
  // empty when none are stored; writing replaces the whole chain.
  std::vector<uint8_t> ReadTextParameters();
  void WriteTextParameters(const std::vector<uint8_t>& bytes);

  // Writes changed pages, then the header (with a new update stamp) when it
  // changed or is asked for; then syncs when asked.
  void Flush(FlushOptions options = {});
  // Compares the file's update stamp with ours; when another writer changed
  // the file, re-reads the header and drops the cache (true). Unflushed
  // changes are lost: flush first.
  bool CheckForChanges();
  // Whether the file's update stamp differs from ours.
  bool StampMoved();
  // Re-reads the header and drops every cached page, whatever the stamp
  // says: another writer may have changed pages without the header.
  void Reload();
  void DropCache();

  // Walks every tree and free chain: each page used once, keys ordered,
  // counts right. Returns a description of the first fault, empty when sound.
  std::string CheckIntegrity();

 private:
  struct State;
  std::shared_ptr<OsFile> file_;
  std::unique_ptr<State> state_;
};

}  // namespace vesk
