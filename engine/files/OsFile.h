#pragma once
// The thin seam between the engine and the operating system: one OsFile per
// open table file, shared by every user of that file in the process through
// the FileList. Tests can put a failing or in-memory file behind it.
//
// Locks are open-file-description locks (F_OFD_SETLK): they belong to the
// open file, not to the process, so closing another descriptor of the same
// file never drops them. All lock calls are non-blocking; the caller retries.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

class OsFile {
 public:
  virtual ~OsFile() = default;

  // Reads up to `length` bytes at `offset`; returns the bytes read (short at
  // the end of the file). Throws 9217 on an I/O error.
  virtual size_t ReadAt(uint64_t offset, void* buffer, size_t length) = 0;
  // Writes all `length` bytes at `offset`, growing the file; throws 9218.
  virtual void WriteAt(uint64_t offset, const void* buffer, size_t length) = 0;
  virtual uint64_t Size() = 0;
  virtual void Truncate(uint64_t size) = 0;
  // Flushes the operating system's buffers of this file to the device.
  virtual void Sync() = 0;
  // Takes a lock on [offset, offset + length); false when another open file
  // holds a conflicting lock. `exclusive` false takes a shared lock.
  virtual bool TryLock(uint64_t offset, uint64_t length, bool exclusive) = 0;
  virtual void Unlock(uint64_t offset, uint64_t length) = 0;
  virtual bool ReadOnly() const = 0;
  // The operating system's descriptor, for mapping the file into memory;
  // -1 when there is none (in-memory files, test doubles).
  virtual int Descriptor() const { return -1; }

  const std::string& Path() const { return path_; }
  // Name used in error messages: the file name without directory or extension.
  const std::string& TableName() const { return tableName_; }

 protected:
  OsFile(std::string path, std::string tableName) : path_(std::move(path)), tableName_(std::move(tableName)) {}

 private:
  std::string path_;
  std::string tableName_;
};

enum class OpenMode { Shared, Exclusive };

// What creating a file does when one of that name exists.
enum class IfExists { Refuse, Replace };

// What a table file's Flush does besides writing its changed pages.
struct FlushOptions {
  bool header = false;  // write the header (a new update stamp) even when unchanged
  bool sync = false;    // have the system write its buffers to the disk too
};

struct MemoryBytes;

// The process-wide list of open files: one OsFile per path (per name for
// in-memory files), handed out with a use count. A second open of a path in
// the process shares the handle; an exclusive open conflicting with any other
// open of the path, in this process or another, raises 11013.
class FileList {
 public:
  static FileList& Instance();

  // Opens an existing file. Raises 11010 when it does not exist. Falls back to
  // read-only when read-write is refused or `readOnly` is asked.
  std::shared_ptr<OsFile> Open(const std::string& path, OpenMode mode, bool readOnly, bool inMemory);
  // Creates (or, with IfExists::Replace, truncates) a file and opens it.
  // Raises 13060 when it exists and `ifExists` refuses.
  std::shared_ptr<OsFile> Create(const std::string& path, OpenMode mode, bool inMemory, IfExists ifExists);
  // Drops one use of the handle; the file is closed with its last use.
  void Close(const std::shared_ptr<OsFile>& file);

  bool Exists(const std::string& path, bool inMemory);
  void Remove(const std::string& path, bool inMemory);
  void Rename(const std::string& from, const std::string& to, bool inMemory);

 private:
  struct Entry;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<std::pair<std::string, std::shared_ptr<MemoryBytes>>> memoryFiles_;
};

// One use of a file of the FileList, given back (FileList::Close) when the
// holder goes: for a file opened for the span of one call or one object.
class OwnedFile {
 public:
  explicit OwnedFile(std::shared_ptr<OsFile> file) : file_(std::move(file)) {}
  ~OwnedFile() {
    if (file_) FileList::Instance().Close(file_);
  }
  OwnedFile(OwnedFile&& other) noexcept = default;
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;

  OsFile& operator*() const { return *file_; }
  OsFile* operator->() const { return file_.get(); }
  // The handle, for the objects that keep the file open while the holder does.
  const std::shared_ptr<OsFile>& Handle() const { return file_; }

 private:
  std::shared_ptr<OsFile> file_;
};

// Looks `fileName` up in `directory` without regard to case; returns the
// full path of the existing file, or an empty string.
std::string FindFileNoCase(const std::string& directory, const std::string& fileName);
// The table name used in messages: no directory, no extension.
std::string TableNameOfPath(const std::string& path);
// Syncs the entries of `folder` (files created, renamed or removed in it) to
// the device, so that they outlast a power cut. Raises 9218 when it fails.
void SyncFolder(const std::string& folder);
// A description of its own of the very file `file` has open, whatever its
// path has become, for reads or writes past the system's page cache
// (O_DIRECT with `access`, O_RDONLY or O_WRONLY); -1 when the file is kept in
// memory, where there is no cache to pass, or the system refuses.
int OpenPastCache(const OsFile& file, int access);

// Offset of the byte whose lock marks a shared or exclusive open of a file:
// above 4 GiB, beyond every lock region of the table files.
constexpr uint64_t kOpenModeLockOffset = 0x100000000ull;

}  // namespace vesk
