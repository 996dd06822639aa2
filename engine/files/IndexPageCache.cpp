/*
 * Caches the decoded pages of one index file by page number, reading through ReadImage and writing
 * changed pages back in WriteDirty as sorted runs of adjacent pages, optionally on a second
 * thread. A cached entry is a tree page, a free page whose right pointer links its free chain, or
 * a raw image. Cached, ReadRaw and NextFree call Corrupt when the entry is of another kind. Touch
 * records each used page once per epoch, so a flush scans only pages used since the last one.
 * Every direct file read first waits for background writes.
 */
#include "engine/files/IndexPageCache.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <system_error>
#include <vector>

#include "engine/files/EngineError.h"
#include "engine/files/TableCipher.h"

namespace vesk {
namespace {

// Leaves kept per index after a flush. Branch pages are always kept: for a
// million keys they are a few hundred pages, and keeping them makes every
// search after a flush cost at most one read.
constexpr size_t kLeavesKeptPerIndex = 64;
// A long run of changes without a flush writes out and trims at this size.
constexpr size_t kMaxCachedPages = 16384;
// A run is closed once it holds this many bytes, and a foreground flush writes its buffer out each
// time it reaches this size.
constexpr size_t kWriteRunBytes = 256 * 1024;  // adjacent dirty pages written together
// A walk that reads adjacent pages one after the other (the leaves of a
// bulk-built index lie in order) reads this many at once.
constexpr int64_t kReadAheadPages = 32;

}  // namespace

// `headerDirty` is the caller's flag; Take and Release set it whenever a free-chain head or
// nextPage changes.
IndexPageCache::IndexPageCache(OsFile& file, IndexHeader& header, bool& headerDirty, std::string table,
                               TableCipher* cipher)
    : file_(file), cipher_(cipher), header_(header), headerDirty_(headerDirty), table_(std::move(table)) {}

void IndexPageCache::Corrupt() const { ThrowTableError(VDB_INDEXCORRUPT, table_); }

// Valid page numbers are 1..nextPage-1. Reading page n right after n-1 fills the read-ahead buffer
// from n on, unless it already holds n: reading 7 after 6 loads pages 7..38 when the file has that
// many.
void IndexPageCache::ReadImage(int32_t number, uint8_t* image) {
  if (number < 1 || number >= header_.nextPage) Corrupt();
  const bool sequential = number == lastRead_ + 1;
  lastRead_ = number;
  if (sequential && !ReadAheadHolds(number)) ReadAhead(number);
  if (ReadAheadHolds(number)) {
    std::memcpy(image, ahead_.data() + size_t(number - aheadFirst_) * kIndexPageSize, kIndexPageSize);
  } else {
    // Waiting first keeps a read from seeing a page that a background write has not yet stored.
    AwaitWrites();
    if (file_.ReadAt(uint64_t(number) * kIndexPageSize, image, kIndexPageSize) != kIndexPageSize) Corrupt();
  }
  // ahead_ keeps pages as stored, so each page is decrypted only as it is copied out.
  if (cipher_ != nullptr) cipher_->Decrypt(CipherUnit::IndexPage, uint64_t(number), image, kIndexPageSize);
}

void IndexPageCache::ReadAhead(int32_t number) {
  // Clamped to the end of the file: from page 100 with nextPage 110, ten pages are read.
  const auto pages = static_cast<int32_t>(std::min<int64_t>(kReadAheadPages, header_.nextPage - number));
  ahead_.resize(size_t(pages) * kIndexPageSize);
  AwaitWrites();
  const size_t read = file_.ReadAt(uint64_t(number) * kIndexPageSize, ahead_.data(), ahead_.size());
  aheadFirst_ = number;
  // A short read leaves fewer pages held, and a partial page is dropped by the division.
  aheadCount_ = static_cast<int32_t>(read / kIndexPageSize);
}

void IndexPageCache::ForgetReadAhead() {
  aheadCount_ = 0;
  // With lastRead_ at 0, only a read of page 1 counts as sequential.
  lastRead_ = 0;
}

IndexPage* IndexPageCache::Cached(int32_t number) {
  auto found = pages_.find(number);
  if (found == pages_.end()) return nullptr;
  if (found->second.free || !found->second.raw.empty()) Corrupt();
  Touch(number, found->second);
  return found->second.page.get();
}

IndexPage IndexPageCache::Decode(int32_t number, const PageLayout& layout) {
  std::array<uint8_t, kIndexPageSize> image;
  ReadImage(number, image.data());
  IndexPage page = DecodeIndexPage(layout, image.data(), table_);
  // A tree page stored with no entries counts as damage.
  if (page.Size() == 0) Corrupt();
  return page;
}

// `owner` groups leaves by index for Trim.
IndexPage& IndexPageCache::Load(int32_t number, const PageLayout& layout, int owner) {
  if (IndexPage* cached = Cached(number)) return *cached;
  auto page = std::make_unique<IndexPage>(Decode(number, layout));
  Entry& entry = pages_[number];
  entry.page = std::move(page);
  entry.layout = layout;
  entry.owner = owner;
  Touch(number, entry);
  return *entry.page;
}

// A cached page is still marked as used. An uncached one is decoded into `scratch` and adds no
// entry.
const IndexPage& IndexPageCache::Peek(int32_t number, const PageLayout& layout, IndexPage& scratch) {
  if (const IndexPage* cached = Cached(number)) return *cached;
  scratch = Decode(number, layout);
  return scratch;
}

int32_t IndexPageCache::NextFree(int32_t number) {
  int32_t next = 0;
  auto found = pages_.find(number);
  if (found != pages_.end()) {
    if (!found->second.free) Corrupt();
    next = found->second.page->right;
  } else {
    std::array<uint8_t, kIndexPageSize> image;
    ReadImage(number, image.data());
    next = DecodeFreePage(image.data(), table_);
  }
  // 0 ends the chain. Any other value must name a page inside the file.
  if (next < 0 || next >= header_.nextPage) Corrupt();
  return next;
}

// Takes the head of the index's free chain, or else appends a page, raising VDB_TABLEFULL past the
// page count or byte limit. Either way the entry is reset to a blank dirty tree page.
IndexPageCache::Entry& IndexPageCache::Take(IndexDefinition& index, int32_t& number) {
  if (index.firstFreePage != 0) {
    number = index.firstFreePage;
    index.firstFreePage = NextFree(number);
  } else {
    if (header_.nextPage >= kMaxIndexPages ||
        (int64_t(header_.nextPage) + 1) * kIndexPageSize > kMaxIndexFileBytes)
      ThrowTableError(VDB_TABLEFULL, table_);
    number = header_.nextPage++;
  }
  headerDirty_ = true;
  Entry& entry = pages_[number];
  entry.page = std::make_unique<IndexPage>();
  entry.page->dirty = true;
  Touch(number, entry);
  entry.free = false;
  entry.raw.clear();
  return entry;
}

IndexPage& IndexPageCache::Allocate(IndexDefinition& index, const PageLayout& layout, int owner, int32_t& number) {
  Entry& entry = Take(index, number);
  entry.layout = layout;
  entry.owner = owner;
  return *entry.page;
}

int32_t IndexPageCache::AllocateRaw(IndexDefinition& index, const uint8_t* image) {
  int32_t number = 0;
  Entry& entry = Take(index, number);
  entry.raw.assign(image, image + kIndexPageSize);
  return number;
}

// An uncached page is read straight from the file and not kept. A cached one must be raw.
void IndexPageCache::ReadRaw(int32_t number, uint8_t* image) {
  auto found = pages_.find(number);
  if (found == pages_.end()) {
    ReadImage(number, image);
    return;
  }
  if (found->second.raw.empty()) Corrupt();
  std::copy(found->second.raw.begin(), found->second.raw.end(), image);
}

// The entry gets a dirty placeholder page because WriteDirty selects pages by the page's dirty
// flag. The non-empty raw image makes it write the image as given.
void IndexPageCache::WriteRaw(int32_t number, const uint8_t* image) {
  if (number < 1 || number >= header_.nextPage) Corrupt();
  Entry& entry = pages_[number];
  if (entry.page == nullptr) entry.page = std::make_unique<IndexPage>();
  entry.page->dirty = true;
  entry.free = false;
  entry.raw.assign(image, image + kIndexPageSize);
  Touch(number, entry);
}

// Pushes the page onto the front of the chain: its right pointer takes the old head, and the page
// becomes the head.
void IndexPageCache::Release(IndexDefinition& index, int32_t number) {
  Entry& entry = pages_[number];
  if (entry.page == nullptr) entry.page = std::make_unique<IndexPage>();
  entry.page->Clear();
  entry.raw.clear();
  entry.page->left = 0;
  entry.page->right = index.firstFreePage;
  entry.page->dirty = true;
  entry.free = true;
  Touch(number, entry);
  index.firstFreePage = number;
  headerDirty_ = true;
}

void IndexPageCache::Touch(int32_t number, Entry& entry) {
  entry.lastUse = ++clock_;
  // At most once per epoch, so touched_ lists each page number only once between flushes.
  if (entry.touchedEpoch == epoch_) return;
  entry.touchedEpoch = epoch_;
  touched_.push_back(number);
}

// A future can be waited for once; after get() it is no longer valid, so later calls return at
// once. Without `raise`, the failure is swallowed.
void IndexPageCache::AwaitWrites(bool raise) {
  if (!writing_.valid()) return;
  try {
    writing_.get();
  } catch (...) {
    if (raise) throw;
  }
}

void IndexPageCache::FinishBackgroundWrites() {
  AwaitWrites();
  filling_ = {};
  inFlight_ = {};
}

void IndexPageCache::PageRuns::Clear() {
  bytes.clear();
  runs.clear();
}

// Starts a new run when `number` does not follow the last run or that run is full. Appending 5, 6,
// 7, 9 gives runs (5, 3 pages) and (9, 1 page).
uint8_t* IndexPageCache::PageRuns::Append(int32_t number) {
  if (runs.empty() || number != runs.back().first + runs.back().pages ||
      size_t(runs.back().pages) * kIndexPageSize >= kWriteRunBytes) {
    runs.push_back({number, 0});
  }
  ++runs.back().pages;
  bytes.resize(bytes.size() + kIndexPageSize);
  return bytes.data() + bytes.size() - kIndexPageSize;
}

// Images lie in `bytes` in run order, so `at` advances by each run's length.
void IndexPageCache::WriteRuns(const PageRuns& pages) {
  size_t at = 0;
  for (const PageRuns::Run& run : pages.runs) {
    const size_t length = size_t(run.pages) * kIndexPageSize;
    file_.WriteAt(uint64_t(run.first) * kIndexPageSize, pages.bytes.data() + at, length);
    at += length;
  }
}

void IndexPageCache::MarkWritten(const PageRuns& pages) {
  for (const PageRuns::Run& run : pages.runs) {
    for (int32_t number = run.first; number < run.first + run.pages; ++number) pages_[number].page->dirty = false;
  }
}

// Waits first, so inFlight_ is free to reuse and the earlier batch precedes this one on disk.
void IndexPageCache::WriteDirty(bool inBackground) {
  AwaitWrites();
  std::vector<int32_t> dirty;
  for (int32_t number : touched_) {
    auto found = pages_.find(number);
    if (found != pages_.end() && found->second.page->dirty) dirty.push_back(number);
  }
  touched_.clear();
  // The new epoch lets the next Touch of any page list it again.
  ++epoch_;
  if (dirty.empty()) return;
  std::sort(dirty.begin(), dirty.end());
  // Written pages would make read-ahead images stale.
  ForgetReadAhead();
  // Runs of adjacent pages (a bulk build writes nothing else) go out in one
  // write each; a page counts as written once its run is. In the background
  // the whole batch goes at once and counts as written at once: a failure
  // then fails whatever waits for the writes.
  filling_.Clear();
  for (int32_t number : dirty) {
    // In the foreground the buffer is written and cleared as it fills, bounding its memory.
    if (!inBackground && filling_.bytes.size() >= kWriteRunBytes) {
      WriteRuns(filling_);
      MarkWritten(filling_);
      filling_.Clear();
    }
    Entry& entry = pages_[number];
    uint8_t* image = filling_.Append(number);
    if (entry.free) {
      EncodeFreePage(entry.page->right, image);
    } else if (!entry.raw.empty()) {
      std::copy(entry.raw.begin(), entry.raw.end(), image);
    } else {
      EncodeIndexPage(entry.layout, *entry.page, image);
    }
    if (cipher_ != nullptr) cipher_->Encrypt(CipherUnit::IndexPage, uint64_t(number), image, kIndexPageSize);
  }
  if (inBackground) {
    // The swap leaves the batch in inFlight_, which the thread reads, and hands the older buffer
    // to filling_ for reuse. inFlight_ is untouched until the next WriteDirty has awaited the
    // thread.
    std::swap(filling_, inFlight_);
    MarkWritten(inFlight_);
    try {
      writing_ = std::async(std::launch::async, [this] { WriteRuns(inFlight_); });
      return;
    } catch (const std::system_error&) {
      WriteRuns(inFlight_);  // no thread to be had: written here
      return;
    }
  }
  WriteRuns(filling_);
  MarkWritten(filling_);
}

// Keeps every dirty page and every clean branch page. Drops every clean free or raw page, and
// beyond the 64 most recently used clean leaves of each owner, the rest.
void IndexPageCache::Trim() {
  // Trimming walks the whole cache: do it once it grew by a batch of pages.
  if (pages_.size() <= sizeAfterTrim_ + kLeavesKeptPerIndex) return;
  std::map<int, std::vector<std::pair<uint64_t, int32_t>>> leaves;  // by owner: (last use, page)
  std::vector<int32_t> drop;
  for (auto& [number, entry] : pages_) {
    if (entry.page->dirty) continue;
    if (entry.free || !entry.raw.empty()) {
      drop.push_back(number);
    } else if (entry.page->IsLeaf()) {
      leaves[entry.owner].emplace_back(entry.lastUse, number);
    }
  }
  for (auto& [owner, list] : leaves) {
    if (list.size() <= kLeavesKeptPerIndex) continue;
    // With std::greater on (last use, page), the 64 largest last uses end up before the cut.
    std::nth_element(list.begin(), list.begin() + kLeavesKeptPerIndex, list.end(), std::greater<>());
    for (size_t i = kLeavesKeptPerIndex; i < list.size(); ++i) drop.push_back(list[i].second);
  }
  for (int32_t number : drop) pages_.erase(number);
  sizeAfterTrim_ = pages_.size();
}

// Only a cache at kMaxCachedPages or more is flushed and trimmed. Trimming must follow the flush,
// since it never drops a dirty page.
void IndexPageCache::BeginOperation() {
  if (pages_.size() < kMaxCachedPages) return;
  WriteDirty();
  Trim();
}

}  // namespace vesk
