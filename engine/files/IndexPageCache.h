#pragma once
// The page cache of one index file: decoded pages by page number, written
// back on flush. Page references stay valid until the next Trim or Drop, so
// a tree operation may hold several at once. Not thread-safe; the only other
// thread is a bulk build's writer (WriteDirty in the background), which every
// read of the file and every later write waits for.

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/files/IndexHeader.h"
#include "engine/files/IndexPage.h"
#include "engine/files/OsFile.h"

namespace vesk {

class TableCipher;

class IndexPageCache {
 public:
  // `cipher` (nullptr for a plain table) decrypts pages as read and encrypts
  // them as written.
  IndexPageCache(OsFile& file, IndexHeader& header, bool& headerDirty, std::string table,
                 TableCipher* cipher = nullptr);

  // A page of a tree (8965 when out of the file, not decodable, or empty on disk).
  IndexPage& Load(int32_t number, const PageLayout& layout, int owner);
  // The same page for one look during a walk that only reads: a page not
  // cached is decoded into `scratch` and not kept, so that a walk over a
  // whole index neither grows the cache nor waits for its trimming.
  const IndexPage& Peek(int32_t number, const PageLayout& layout, IndexPage& scratch);
  // A blank page for `index`, taken from its free chain or from the end of the
  // file (9479 past the file's limits).
  IndexPage& Allocate(IndexDefinition& index, const PageLayout& layout, int owner, int32_t& number);
  // Raw pages (text-index parameters): read, overwrite, or take a new one.
  void ReadRaw(int32_t number, uint8_t* image);
  void WriteRaw(int32_t number, const uint8_t* image);
  int32_t AllocateRaw(IndexDefinition& index, const uint8_t* image);
  // Puts a page onto the free chain of `index`.
  void Release(IndexDefinition& index, int32_t number);
  // Next page of a free chain (8965 when the page is not free).
  int32_t NextFree(int32_t number);
  void DefinitionChanged() { headerDirty_ = true; }
  const std::string& Table() const { return table_; }
  // Pages in the file + 1: bounds every walk of a chain.
  int32_t PageLimit() const { return header_.nextPage; }
  // Pages held in memory, new ones not yet written among them.
  size_t CachedPages() const { return pages_.size(); }

  // Called before each tree operation: bounds the cache of a long run of
  // changes by writing pages out and trimming.
  void BeginOperation();
  // Writes the changed pages out. In the background, the writes run on
  // another thread while the caller goes on building pages; the pages count
  // as written at once, and anything that next reads or writes the file
  // waits for them.
  void WriteDirty(bool inBackground = false);
  // Waits for the writes left running in the background and raises their
  // failure (with `raise`; without, when unwinding from another failure).
  void AwaitWrites(bool raise = true);
  // At the end of a bulk build: AwaitWrites, and lets go of the buffers the
  // background writes kept from one batch to the next.
  void FinishBackgroundWrites();
  // Keeps every branch page and the most recently used leaves of each index.
  void Trim();
  void Drop() {
    pages_.clear();
    touched_.clear();
    sizeAfterTrim_ = 0;
    ForgetReadAhead();
  }

 private:
  struct Entry {
    std::unique_ptr<IndexPage> page;
    PageLayout layout;
    int owner = 0;
    uint64_t lastUse = 0;
    uint64_t touchedEpoch = 0;  // the flush epoch in which it was last used
    bool free = false;
    std::vector<uint8_t> raw;  // a raw page's image; empty for tree and free pages
  };
  Entry& Take(IndexDefinition& index, int32_t& number);
  // The cached tree page (marked as used), or null.
  IndexPage* Cached(int32_t number);
  // A tree page as stored (8965 when it cannot be decoded or is empty).
  IndexPage Decode(int32_t number, const PageLayout& layout);
  // Marks a use: the page becomes most recent and, once per epoch, joins the
  // pages the next WriteDirty looks at (only used pages can have changed).
  void Touch(int32_t number, Entry& entry);
  // A page as stored, from the pages read ahead when it is among them.
  void ReadImage(int32_t number, uint8_t* image);
  // Reads pages from `number` on into ahead_.
  void ReadAhead(int32_t number);
  bool ReadAheadHolds(int32_t number) const { return number >= aheadFirst_ && number < aheadFirst_ + aheadCount_; }
  // Pages read ahead may be stale once anything is written to the file.
  void ForgetReadAhead();
  // Page images on their way to the file, in runs of adjacent pages; the
  // buffers are kept from one write to the next.
  struct PageRuns {
    struct Run {
      int32_t first;
      int32_t pages;
    };
    std::vector<uint8_t> bytes;  // the runs' images, one after the other
    std::vector<Run> runs;
    void Clear();
    // Room for the image of page `number`, which follows the pages added before.
    uint8_t* Append(int32_t number);
  };
  void WriteRuns(const PageRuns& pages);
  void MarkWritten(const PageRuns& pages);
  [[noreturn]] void Corrupt() const;

  OsFile& file_;
  TableCipher* cipher_;
  IndexHeader& header_;
  bool& headerDirty_;
  std::string table_;
  std::unordered_map<int32_t, Entry> pages_;
  uint64_t clock_ = 0;
  uint64_t epoch_ = 1;            // advanced by every WriteDirty
  std::vector<int32_t> touched_;  // pages used in this epoch
  size_t sizeAfterTrim_ = 0;      // Trim works only once the cache grew past it
  int32_t lastRead_ = 0;          // the page ReadImage read last
  std::vector<uint8_t> ahead_;    // pages [aheadFirst_, aheadFirst_ + aheadCount_) as stored
  int32_t aheadFirst_ = 0;
  int32_t aheadCount_ = 0;
  PageRuns filling_;
  PageRuns inFlight_;          // written in the background
  std::future<void> writing_;  // WriteDirty's writes in the background
};

}  // namespace vesk
