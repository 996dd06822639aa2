// The index file: header (IndexHeader.cpp), pages (IndexPage.cpp) cached by
// IndexPageCache, one BTree per index slot. Page n lies at n × 4096. In an
// encrypted table the header is encrypted as unit 0 and page n as unit n
// (TableCipher.h), each whole.

#include "engine/files/IndexFile.h"

#include <algorithm>
#include <array>

#include "engine/files/Ascii.h"
#include "engine/files/BTree.h"
#include "engine/files/Coding.h"
#include "engine/files/EngineError.h"
#include "engine/files/IndexHeader.h"
#include "engine/files/IndexPage.h"
#include "engine/files/IndexPageCache.h"
#include "engine/files/TableCipher.h"

namespace vesk {
namespace {

using PageImage = std::array<uint8_t, kIndexPageSize>;

// Reads the whole 4096-byte header even for a plain table, because the cipher works on whole
// units. A short read, as from a file shorter than one page, is reported as a damaged header.
void ReadHeaderImage(OsFile& file, TableCipher* cipher, PageImage& image) {
  if (file.ReadAt(0, image.data(), image.size()) != image.size()) ThrowTableError(VDB_HEADERCORRUPT, file.TableName());
  if (cipher != nullptr) cipher->Decrypt(CipherUnit::IndexPage, 0, image.data(), image.size());
}

// Encrypts the image in place before writing. After the call the buffer holds ciphertext and must
// not be re-read as plain bytes.
void WriteHeaderImage(OsFile& file, TableCipher* cipher, PageImage& image) {
  if (cipher != nullptr) cipher->Encrypt(CipherUnit::IndexPage, 0, image.data(), image.size());
  file.WriteAt(0, image.data(), image.size());
}

IndexHeader ReadHeader(OsFile& file, const std::vector<FieldDefinition>& fields, TableCipher* cipher) {
  PageImage image{};
  ReadHeaderImage(file, cipher, image);
  return DecodeIndexHeader(image.data(), fields, file.TableName());
}

}  // namespace

// The constructor sets members in declaration order. header is decoded with the already moved
// cipher, and cache is given references to header, headerDirty and table, so those must stay
// declared before cache.
struct IndexFile::State {
  std::shared_ptr<TableCipher> cipher;
  std::vector<FieldDefinition> fields;
  TableLocale locale;
  std::string table;
  IndexHeader header;
  // Set by each in-memory header change; Flush writes the header and clears it.
  bool headerDirty = false;
  IndexPageCache cache;
  // Built lazily by Tree(). Each BTree is given the cache and its slot in header.slots, so a tree
  // is dropped whenever its slot may now hold another definition.
  std::array<std::unique_ptr<BTree>, kIndexSlotCount> trees;

  State(OsFile& file, const std::vector<FieldDefinition>& f, TableLocale l, std::shared_ptr<TableCipher> c)
      : cipher(std::move(c)), fields(f), locale(l), table(file.TableName()), header(ReadHeader(file, f, cipher.get())),
        cache(file, header, headerDirty, table, cipher.get()) {}

  // Uses the same rule DecodeIndexHeader uses to choose the slots it decodes: the primary only
  // without the no-primary flag, secondaries 1 to secondaryCount, and both system slots always.
  bool SlotInUse(int slot) const {
    return (slot == kPrimarySlot && !header.noPrimary) || (slot >= 1 && slot <= header.secondaryCount) ||
           slot == kPhysicalIndexSlot || slot == kTextIndexSlot;
  }
  std::vector<int32_t> ParameterPages();
  void ResetTrees() {
    for (auto& tree : trees) tree.reset();
  }
};

// Builds the header in memory with every page pointer zeroed, so the file starts with no pages
// (nextPage keeps its default of 1). It truncates to zero before writing the header, so pages of
// any earlier file are gone.
void IndexFile::Create(OsFile& file, const std::optional<IndexDefinition>& primary,
                       const std::vector<IndexDefinition>& secondaries, const std::vector<uint16_t>& textFields,
                       const std::shared_ptr<TableCipher>& cipher) {
  // The limit is checked before anything touches the file.
  if (secondaries.size() > static_cast<size_t>(kMaxSecondaryIndexes)) ThrowTableError(VDB_INDEXLIMIT, file.TableName());
  IndexHeader header;
  header.noPrimary = !primary.has_value();
  if (primary) header.slots[kPrimarySlot] = *primary;
  // Secondaries take slots 1 to n in the order given.
  for (size_t i = 0; i < secondaries.size(); ++i) header.slots[i + 1] = secondaries[i];
  header.secondaryCount = static_cast<int>(secondaries.size());
  header.slots[kPhysicalIndexSlot] = PhysicalIndexDefinition();
  header.slots[kTextIndexSlot] = TextIndexDefinition(textFields);
  for (IndexDefinition& index : header.slots) index.rootPage = index.firstFreePage = index.firstParameterPage = 0;
  PageImage image;
  EncodeIndexHeader(header, image.data());
  file.Truncate(0);
  WriteHeaderImage(file, cipher.get(), image);
}

// file_ is declared before state_, so it is already set when State reads the header through it.
IndexFile::IndexFile(std::shared_ptr<OsFile> file, const std::vector<FieldDefinition>& fields, TableLocale locale,
                     std::shared_ptr<TableCipher> cipher)
    : file_(std::move(file)), state_(std::make_unique<State>(*file_, fields, locale, std::move(cipher))) {}

IndexFile::~IndexFile() = default;

bool IndexFile::HasPrimaryIndex() const { return !state_->header.noPrimary; }
int IndexFile::SecondaryCount() const { return state_->header.secondaryCount; }

const IndexDefinition& IndexFile::Definition(int slot) const {
  // The range is checked first because SlotInUse and slots[] assume a slot below kIndexSlotCount.
  // An unused slot, e.g. 5 with three secondaries, raises the same invalid-name error.
  if (slot < 0 || slot >= kIndexSlotCount || !state_->SlotInUse(slot))
    ThrowTableError(VDB_INVALIDINDEXNAME, state_->table);
  return state_->header.slots[slot];
}

std::optional<int> IndexFile::FindIndex(const std::string& name) const {
  // An empty name means the primary. The loop starts at 1 because the primary's stored name is
  // empty, and it also finds slots 31 and 32 by name.
  if (name.empty()) return HasPrimaryIndex() ? std::optional<int>(kPrimarySlot) : std::nullopt;
  for (int slot = 1; slot < kIndexSlotCount; ++slot)
    if (state_->SlotInUse(slot) && EqualsNoCase(state_->header.slots[slot].name, name)) return slot;
  return std::nullopt;
}

int32_t IndexFile::ActiveRecordCount() const { return state_->header.activeRecords; }

void IndexFile::IncActiveRecordCount() {
  ++state_->header.activeRecords;
  state_->headerDirty = true;
}

void IndexFile::DecActiveRecordCount() {
  // The count never drops below zero, but the header is marked dirty either way.
  if (state_->header.activeRecords > 0) --state_->header.activeRecords;
  state_->headerDirty = true;
}

int IndexFile::AddSecondaryIndex(IndexDefinition index) {
  State& s = *state_;
  PrepareIndexDefinition(index, false, s.fields, s.table);
  // The duplicate-name check runs before the limit check, so a repeated name is reported as such
  // even when all 30 secondary slots are full.
  for (int slot = 1; slot <= s.header.secondaryCount; ++slot)
    if (EqualsNoCase(s.header.slots[slot].name, index.name)) ThrowIndexError(VDB_INDEXEXISTS, s.table, index.name);
  if (s.header.secondaryCount >= kMaxSecondaryIndexes) ThrowTableError(VDB_INDEXLIMIT, s.table);
  index.rootPage = index.firstFreePage = index.firstParameterPage = 0;
  // The index takes the first slot past the current secondaries, e.g. slot 4 when three exist. Its
  // tree is reset so no cached tree for that slot is reused.
  const int slot = ++s.header.secondaryCount;
  s.header.slots[slot] = std::move(index);
  s.trees[slot].reset();
  s.headerDirty = true;
  return slot;
}

void IndexFile::DeleteIndex(int slot) {
  State& s = *state_;
  if (slot == kPrimarySlot) ThrowTableError(VDB_INVALIDINDEXDELETE, s.table);
  if (slot < 1 || slot > s.header.secondaryCount) ThrowTableError(VDB_INVALIDINDEXNAME, s.table);
  // The slot goes away with its free chain, so its pages join the free chain
  // of the physical-record index, which every table has.
  std::vector<int32_t> pages;
  // Must run before the slots shift below, while slot still names this index.
  Tree(slot).CollectPages(pages);
  int32_t steps = 0;
  // steps guards against a cyclic chain: more links than nextPage means a page repeats. For
  // example, with nextPage 10 the eleventh step throws.
  for (int32_t free = s.header.slots[slot].firstFreePage; free != 0; free = s.cache.NextFree(free)) {
    if (++steps > s.header.nextPage) ThrowTableError(VDB_INDEXCORRUPT, s.table);
    pages.push_back(free);
  }
  for (int32_t page : pages) s.cache.Release(s.header.slots[kPhysicalIndexSlot], page);
  // Later secondaries move down one slot, e.g. deleting slot 2 of 4 moves 3 and 4 to 2 and 3. The
  // last slot is then cleared.
  for (int i = slot; i < s.header.secondaryCount; ++i) s.header.slots[i] = std::move(s.header.slots[i + 1]);
  s.header.slots[s.header.secondaryCount] = IndexDefinition{};
  --s.header.secondaryCount;
  // Every tree is dropped because trees are tied to slots by position, and the shifted slots now
  // hold other indexes.
  s.ResetTrees();
  s.headerDirty = true;
}

void IndexFile::Clear() {
  State& s = *state_;
  std::vector<uint8_t> parameters;
  try {
    // Parameters are read before the cache is dropped and the file truncated, since they live in
    // pages that vanish below.
    parameters = ReadTextParameters();
  } catch (const EVdbEngineError&) {
    // Damaged parameter pages are dropped with everything else: defaults apply.
  }
  s.cache.Drop();
  s.ResetTrees();
  for (IndexDefinition& index : s.header.slots) index.rootPage = index.firstFreePage = index.firstParameterPage = 0;
  s.header.nextPage = 1;
  s.header.activeRecords = 0;
  // Keeps only the header page, which matches nextPage 1.
  file_->Truncate(kIndexPageSize);
  // With firstParameterPage zeroed, WriteTextParameters finds no chain and allocates fresh pages.
  if (!parameters.empty()) WriteTextParameters(parameters);
  // The header is forced out because headerDirty is not necessarily set, yet the page pointers and
  // counts above all changed.
  Flush({.header = true});
}

// Parameter page: type 4, no entries, left and right neighbours of the
// chain, bytes in use at offset 11, then up to 4083 bytes of parameters.
std::vector<int32_t> IndexFile::State::ParameterPages() {
  std::vector<int32_t> pages;
  // Follows the right-neighbour field at offset 7 from the text slot. A chain with as many pages
  // as nextPage must loop, so it is reported as corrupt.
  for (int32_t page = header.slots[kTextIndexSlot].firstParameterPage; page != 0;) {
    if (pages.size() >= size_t(header.nextPage)) ThrowTableError(VDB_INDEXCORRUPT, table);
    std::array<uint8_t, kIndexPageSize> image;
    cache.ReadRaw(page, image.data());
    // Each page must carry the parameter type and a used count within the data area. This bounds
    // the bytes ReadTextParameters copies.
    if (image[0] != kPageParameters || GetUInt16LE(image.data() + 11) > kPageDataSize)
      ThrowTableError(VDB_INDEXCORRUPT, table);
    pages.push_back(page);
    page = GetInt32LE(image.data() + 7);
  }
  return pages;
}

std::vector<uint8_t> IndexFile::ReadTextParameters() {
  State& s = *state_;
  std::vector<uint8_t> bytes;
  for (int32_t page : s.ParameterPages()) {
    std::array<uint8_t, kIndexPageSize> image;
    s.cache.ReadRaw(page, image.data());
    const uint8_t* data = image.data() + kPageHeaderSize;
    // Concatenates only the used bytes of each page, in chain order.
    bytes.insert(bytes.end(), data, data + GetUInt16LE(image.data() + 11));
  }
  return bytes;
}

void IndexFile::WriteTextParameters(const std::vector<uint8_t>& bytes) {
  State& s = *state_;
  IndexDefinition& text = s.header.slots[kTextIndexSlot];
  std::vector<int32_t> pages = s.ParameterPages();
  // Rounds up to whole pages: with a 4083-byte data area, 5000 bytes need 2 pages holding 4083 and
  // 917 bytes, and no bytes need 0 pages.
  const size_t needed = (bytes.size() + kPageDataSize - 1) / kPageDataSize;
  std::array<uint8_t, kIndexPageSize> image{};
  // Surplus pages are released from the end of the chain onto the text slot's free chain. Missing
  // ones are allocated with the zeroed image, and every page is rewritten below.
  while (pages.size() > needed) {
    s.cache.Release(text, pages.back());
    pages.pop_back();
  }
  while (pages.size() < needed) pages.push_back(s.cache.AllocateRaw(text, image.data()));
  // Each page is rebuilt whole: type at 0, left neighbour at 3, right at 7, used bytes at 11, data
  // after kPageHeaderSize. The first page has no left and the last no right neighbour.
  for (size_t i = 0; i < pages.size(); ++i) {
    image.fill(0);
    const size_t from = i * kPageDataSize;
    // Only the last page can be short. from stays below bytes.size() because pages.size() equals
    // needed here.
    const size_t length = std::min<size_t>(kPageDataSize, bytes.size() - from);
    image[0] = kPageParameters;
    PutInt32LE(image.data() + 3, i > 0 ? pages[i - 1] : 0);
    PutInt32LE(image.data() + 7, i + 1 < pages.size() ? pages[i + 1] : 0);
    PutUInt16LE(image.data() + 11, static_cast<uint16_t>(length));
    std::copy(bytes.begin() + from, bytes.begin() + from + length, image.begin() + kPageHeaderSize);
    s.cache.WriteRaw(pages[i], image.data());
  }
  // An empty write leaves no chain and a zero pointer.
  text.firstParameterPage = pages.empty() ? 0 : pages.front();
  s.headerDirty = true;
}

BTree& IndexFile::Tree(int slot) {
  State& s = *state_;
  // Definition throws for a slot not in use, so no tree is built for one.
  const IndexDefinition& index = Definition(slot);
  if (!s.trees[slot]) {
    KeyCodec keys(index, slot, s.fields, s.locale, s.table);
    s.trees[slot] = std::make_unique<BTree>(s.cache, s.header.slots[slot], slot, std::move(keys));
  }
  return *s.trees[slot];
}

void IndexFile::Flush(FlushOptions options) {
  State& s = *state_;
  // Dirty pages are written before the header, so the new stamp reaches the file after the pages
  // it accompanies.
  s.cache.WriteDirty();
  if (s.headerDirty || options.header) {
    ++s.header.updateStamp;
    PageImage image;
    EncodeIndexHeader(s.header, image.data());
    WriteHeaderImage(*file_, s.cipher.get(), image);
    s.headerDirty = false;
  }
  s.cache.Trim();
  if (options.sync) file_->Sync();
}

bool IndexFile::StampMoved() {
  State& s = *state_;
  // The stamp of an encrypted header can only be read with the whole header.
  PageImage image{};
  // A plain header's stamp is its first 4 bytes. An encrypted one must be read and decrypted as a
  // whole 4096-byte unit.
  const size_t stampBytes = s.cipher ? image.size() : 4;
  if (file_->ReadAt(0, image.data(), stampBytes) != stampBytes) ThrowTableError(VDB_HEADERCORRUPT, s.table);
  if (s.cipher) s.cipher->Decrypt(CipherUnit::IndexPage, 0, image.data(), image.size());
  // Any difference counts, not only a larger stamp.
  return GetInt32LE(image.data()) != s.header.updateStamp;
}

bool IndexFile::CheckForChanges() {
  if (!StampMoved()) return false;
  Reload();
  return true;
}

void IndexFile::Reload() {
  State& s = *state_;
  // The fresh header is decoded first, so a damaged or other-version file throws before any state
  // changes.
  IndexHeader fresh = ReadHeader(*file_, s.fields, s.cipher.get());
  // Trees stay valid unless another writer changed how their keys are built.
  for (int slot = 0; slot < kIndexSlotCount; ++slot) {
    const IndexDefinition& a = s.header.slots[slot];
    const IndexDefinition& b = fresh.slots[slot];
    if (a.keySize != b.keySize || a.fieldNumbers != b.fieldNumbers || a.fieldDescending != b.fieldDescending ||
        a.descending != b.descending || a.caseInsensitive != b.caseInsensitive || a.unique != b.unique ||
        a.compression != b.compression || a.noSubtreeCounts != b.noSubtreeCounts)
      s.trees[slot].reset();
  }
  s.header = std::move(fresh);
  s.headerDirty = false;
  // Cached pages are dropped whatever the comparison found.
  DropCache();
}

void IndexFile::DropCache() { state_->cache.Drop(); }

std::string IndexFile::CheckIntegrity() {
  State& s = *state_;
  // A damaged header may count far more pages than the file and the cache
  // (new pages not yet written) hold; the walk below must not size its work
  // by that count.
  const uint64_t pagesHeld = file_->Size() / kIndexPageSize + s.cache.CachedPages();
  if (static_cast<uint64_t>(s.header.nextPage) > pagesHeld) {
    return "header counts " + std::to_string(s.header.nextPage - 1) + " pages past the end of the file";
  }
  try {
    // Holds one flag per page number, with page 0 being the header. Every page must be marked
    // exactly once by a tree, a free chain or the parameter chain.
    std::vector<uint8_t> seen(s.header.nextPage, 0);
    seen[0] = 1;
    for (int slot = 0; slot < kIndexSlotCount; ++slot) {
      if (!s.SlotInUse(slot)) continue;
      std::string fault = Tree(slot).Check(seen);
      if (!fault.empty()) return fault;
      // A repeat on a free chain also catches a cycle, since the walk returns to a marked page.
      for (int32_t free = s.header.slots[slot].firstFreePage; free != 0; free = s.cache.NextFree(free)) {
        if (free >= s.header.nextPage || seen[free]) return "free page " + std::to_string(free) + " used twice";
        seen[free] = 1;
      }
    }
    for (int32_t page : s.ParameterPages()) {
      if (seen[page]) return "parameter page " + std::to_string(page) + " used twice";
      seen[page] = 1;
    }
    // The first unmarked page is reported, e.g. a page no tree or chain reaches.
    auto lost = std::find(seen.begin(), seen.end(), 0);
    if (lost != seen.end()) return "page " + std::to_string(lost - seen.begin()) + " lost";
  } catch (const EVdbEngineError& error) {
    return error.what();
  }
  return {};
}

}  // namespace vesk
