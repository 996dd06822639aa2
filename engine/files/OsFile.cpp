/*
 * Backs OsFile with Linux descriptors. Disk files use open, pread, pwrite and
 * open-file-description locks; in-memory files are memfd anonymous files that FileList keeps by
 * key in memoryFiles_ until they are removed. FileList maps each canonical key to one shared
 * handle with a use count and a mode, all under one mutex. Create makes or empties the file and
 * then hands over to Open, and Close drops one use. The free functions sync a folder's entries,
 * reopen a file past the page cache, find a name without regard to case and derive the table name
 * used in errors.
 */
#include "engine/files/OsFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/files/EngineError.h"
#include "engine/files/FaultInjection.h"

namespace vesk {

// The bytes of an in-memory file: an anonymous file of the system's, which
// grows without copying what it holds, can be mapped like a file on disk and
// goes to swap rather than crowd out other memory. It lives in the FileList
// until removed.
struct MemoryBytes {
  // The name given to memfd_create is only a label. MFD_CLOEXEC keeps the descriptor out of
  // programs started by exec. A failure throws, so a constructed object always holds a valid
  // descriptor.
  explicit MemoryBytes(const std::string& table) : fd(::memfd_create(table.c_str(), MFD_CLOEXEC)) {
    if (fd < 0) ThrowOsError(errno, table);
  }
  // Every MemoryFile made from these bytes holds a shared_ptr to them, so the descriptor closes
  // only once the list and the last open file have let go.
  ~MemoryBytes() { ::close(fd); }
  // A copy would close the same descriptor twice.
  MemoryBytes(const MemoryBytes&) = delete;
  MemoryBytes& operator=(const MemoryBytes&) = delete;

  int fd;
};

namespace {

namespace fs = std::filesystem;

// Empties the file open as `fd` (which it takes), for a table made anew
// under the name of an old one, and returns a descriptor of it.
int EmptyFile(int fd, const std::string& table) {
  // The function owns `fd` from the start, so each failure path closes it before throwing; a
  // simulated failure skips the real ftruncate.
  if (FaultInjection::BeforeTruncate(fd, 0)) {
    ::close(fd);
    ThrowTableError(VDB_WRITEERR, table);
  }
  if (::ftruncate(fd, 0) != 0) {
    // errno is saved first because close may overwrite it.
    const int error = errno;
    ::close(fd);
    ThrowOsError(error, table);
  }
  return fd;
}

// Each char goes through unsigned char, because passing a negative value to tolower is undefined;
// UTF-8 bytes above 0x7F are negative wherever char is signed.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// In-memory files are keyed by the lower-cased table name and extension only, so "/a/Cust.DAT" and
// "b/cust.dat" both give "mem:cust.dat". Disk files are keyed by their absolute, lexically
// normalised path with case kept, so "data/./x/../t.dat" under "/srv" gives "fs:/srv/data/t.dat".
std::string CanonicalKey(const std::string& path, bool inMemory) {
  if (inMemory) return "mem:" + Lower(TableNameOfPath(path)) + Lower(fs::path(path).extension().string());
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return "fs:" + absolute.lexically_normal().string();
}

// A file read and written through a descriptor of the system's.
class DescriptorFile : public OsFile {
 public:
  // pread may return fewer bytes than asked, so it loops. EINTR retries, and zero means end of
  // file, which ends the loop with a short count rather than an error.
  size_t ReadAt(uint64_t offset, void* buffer, size_t length) override {
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < length) {
      ssize_t n = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ThrowTableError(VDB_READERR, TableName());
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  void WriteAt(uint64_t offset, const void* buffer, size_t length) override {
    // The read-only check comes before the fault hook, so a write to a read-only file always
    // raises VDB_OSEACCES.
    if (readOnly_) ThrowTableError(VDB_OSEACCES, TableName());
    size_t done = 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    if (FaultInjection::BeforeWrite(fd_, offset, length)) ThrowTableError(WriteErrorCode(EIO), TableName());
    while (done < length) {
      ssize_t n = ::pwrite(fd_, in + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // A pwrite that writes nothing without an error is reported as a full device, which
      // MemoryFile turns into VDB_OSENOMEM.
      if (n <= 0) ThrowTableError(WriteErrorCode(n < 0 ? errno : ENOSPC), TableName());
      done += static_cast<size_t>(n);
    }
  }

  // The size comes from fstat on every call, so growth through another descriptor or process shows
  // at once.
  uint64_t Size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ThrowOsError(errno, TableName());
    return static_cast<uint64_t>(st.st_size);
  }

  void Truncate(uint64_t size) override {
    if (readOnly_) ThrowTableError(VDB_OSEACCES, TableName());
    if (FaultInjection::BeforeTruncate(fd_, size) || ::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      ThrowTableError(VDB_WRITEERR, TableName());
    }
  }

  bool ReadOnly() const override { return readOnly_; }
  int Descriptor() const override { return fd_; }

 protected:
  // The descriptor is not closed here. PhysicalFile closes its own, while a MemoryFile's belongs
  // to the MemoryBytes it shares.
  DescriptorFile(std::string path, int fd, bool readOnly)
      : OsFile(path, TableNameOfPath(path)), fd_(fd), readOnly_(readOnly) {}

  // The error a write failing with `error` raises.
  virtual uint16_t WriteErrorCode(int /*error*/) const { return VDB_WRITEERR; }

  int fd_;
  bool readOnly_;
};

// Owns its descriptor and closes it on destruction; its locks are real byte-range locks seen by
// other processes.
class PhysicalFile final : public DescriptorFile {
 public:
  // `lockable`: the descriptor is open for writing, as a write lock needs,
  // even when the file itself is only read.
  PhysicalFile(std::string path, int fd, bool readOnly, bool lockable)
      : DescriptorFile(std::move(path), fd, readOnly), lockable_(lockable) {}
  ~PhysicalFile() override { ::close(fd_); }

  // A read-only file has nothing of this process's to flush, so it returns at once. fdatasync
  // writes the data and the metadata needed to read it back, such as the size, but not timestamps.
  void Sync() override {
    if (readOnly_) return;
    if (FaultInjection::BeforeSync(fd_) || ::fdatasync(fd_) != 0) ThrowTableError(VDB_WRITEERR, TableName());
  }

  bool TryLock(uint64_t offset, uint64_t length, bool exclusive) override {
    // A write lock needs a descriptor open for writing, so a file that is not lockable takes a
    // shared lock even when an exclusive one is asked. An exclusive Open that had to fall back to
    // a read-only descriptor therefore holds the open-mode byte only for reading.
    return SetLock(offset, length, (exclusive && lockable_) ? F_WRLCK : F_RDLCK);
  }

  void Unlock(uint64_t offset, uint64_t length) override {
    // A failed unlock throws VDB_UNLOCKFAILED, unlike a refused TryLock, which only returns false.
    if (!SetLock(offset, length, F_UNLCK)) ThrowTableError(VDB_UNLOCKFAILED, TableName());
  }

 private:
  bool lockable_;
  // Uses non-blocking F_OFD_SETLK. EINTR retries, EAGAIN or EACCES mean another open file holds a
  // conflicting lock and give false, and any other error throws. The lock belongs to this open
  // file description, so a second description of the same file in this process conflicts with it
  // just as another process would.
  bool SetLock(uint64_t offset, uint64_t length, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    lock.l_pid = 0;  // required for OFD locks
    while (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EACCES) return false;
      ThrowOsError(errno, TableName());
    }
    return true;
  }
};

// An in-memory table file, seen by this process only, so locks always hold.
class MemoryFile final : public DescriptorFile {
 public:
  // Always read-write. The descriptor is the shared MemoryBytes one, so every open of one name
  // reads and writes the same bytes.
  MemoryFile(std::string path, std::shared_ptr<MemoryBytes> bytes)
      : DescriptorFile(std::move(path), bytes->fd, false), bytes_(std::move(bytes)) {}

  void Sync() override {}
  // Only this process can see the bytes, and FileList::Open already refuses exclusive opens that
  // clash on the same key. So every lock succeeds and unlocking does nothing.
  bool TryLock(uint64_t, uint64_t, bool) override { return true; }
  void Unlock(uint64_t, uint64_t) override {}

 private:
  // A memory file is full when the memory is.
  uint16_t WriteErrorCode(int error) const override {
    // Running out of memory or space while the memfd grows raises VDB_OSENOMEM; any other failure
    // keeps VDB_WRITEERR.
    return error == ENOSPC || error == ENOMEM ? VDB_OSENOMEM : VDB_WRITEERR;
  }

  // Keeps the bytes alive as long as this file, whatever later happens to their entry in the list.
  std::shared_ptr<MemoryBytes> bytes_;
};

}  // namespace

// One open key. `uses` counts Open calls not yet matched by Close, and `mode` is the first
// opener's mode, which later opens are checked against.
struct FileList::Entry {
  std::string key;
  OpenMode mode;
  int uses;
  std::shared_ptr<OsFile> file;
};

// A function-local static, built once on first use even when threads race for it.
FileList& FileList::Instance() {
  static FileList list;
  return list;
}

// Runs under the mutex. A key already open is shared and its use count raised, unless it or the
// new open is exclusive, which raises VDB_OSEACCES. In-memory files must have been made by Create,
// or VDB_OSENOENT is raised.
std::shared_ptr<OsFile> FileList::Open(const std::string& path, OpenMode mode, bool readOnly, bool inMemory) {
  std::lock_guard guard(mutex_);
  const std::string key = CanonicalKey(path, inMemory);
  const std::string table = TableNameOfPath(path);
  for (auto& entry : entries_) {
    if (entry->key != key) continue;
    if (entry->mode == OpenMode::Exclusive || mode == OpenMode::Exclusive) ThrowTableError(VDB_OSEACCES, table);
    ++entry->uses;
    return entry->file;
  }

  std::shared_ptr<OsFile> file;
  if (inMemory) {
    auto found = std::find_if(memoryFiles_.begin(), memoryFiles_.end(), [&](auto& m) { return m.first == key; });
    if (found == memoryFiles_.end()) ThrowTableError(VDB_OSENOENT, table);
    file = std::make_shared<MemoryFile>(path, found->second);
  } else {
    bool fileReadOnly = readOnly;
    // An exclusive open keeps other processes out with a write lock, which
    // needs a descriptor open for writing even when this opener only reads
    // (a verify); without one it can only share.
    int fd = readOnly && mode != OpenMode::Exclusive ? -1 : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    // A missing file fails at once. Any other refusal of read-write, such as missing permission,
    // falls back to read-only.
    if (fd < 0 && !readOnly && errno == ENOENT) ThrowOsError(errno, table);
    const bool lockable = fd >= 0;
    if (fd < 0) {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      fileReadOnly = true;
    }
    if (fd < 0) ThrowOsError(errno, table);
    auto physical = std::make_shared<PhysicalFile>(path, fd, fileReadOnly, lockable);
    // The open-mode byte: exclusive openers hold it for writing, shared ones for reading.
    if (!physical->TryLock(kOpenModeLockOffset, 1, mode == OpenMode::Exclusive)) ThrowTableError(VDB_OSEACCES, table);
    file = physical;
  }
  entries_.push_back(std::make_unique<Entry>(Entry{key, mode, 1, file}));
  return file;
}

// The checks run in their own block so that the mutex is released before Open, which takes the
// same non-recursive mutex again.
std::shared_ptr<OsFile> FileList::Create(const std::string& path, OpenMode mode, bool inMemory, IfExists ifExists) {
  const bool overwrite = ifExists == IfExists::Replace;
  {
    std::lock_guard guard(mutex_);
    const std::string key = CanonicalKey(path, inMemory);
    const std::string table = TableNameOfPath(path);
    for (auto& entry : entries_) {
      // A file open in this process can't be replaced under its users, hence VDB_OSEACCES; without
      // Replace it is simply an existing table.
      if (entry->key == key) ThrowTableError(overwrite ? VDB_OSEACCES : VDB_TABLEEXISTS, table);
    }
    if (inMemory) {
      auto found = std::find_if(memoryFiles_.begin(), memoryFiles_.end(), [&](auto& m) { return m.first == key; });
      if (found != memoryFiles_.end() && !overwrite) ThrowTableError(VDB_TABLEEXISTS, table);
      if (found != memoryFiles_.end()) {
        // Replacing a memory file truncates its existing bytes in place, keeping the same
        // MemoryBytes.
        if (::ftruncate(found->second->fd, 0) != 0) ThrowOsError(errno, table);
      } else {
        memoryFiles_.emplace_back(key, std::make_shared<MemoryBytes>(table));
      }
    } else {
      // Without Replace, O_EXCL makes creation fail with EEXIST when the file is already there,
      // which maps to VDB_TABLEEXISTS.
      int flags = O_RDWR | O_CREAT | O_CLOEXEC | (overwrite ? 0 : O_EXCL);
      int fd = ::open(path.c_str(), flags, 0644);
      if (fd < 0 && errno == EEXIST) ThrowTableError(VDB_TABLEEXISTS, table);
      if (fd < 0) ThrowOsError(errno, table);
      // Truncate only once no other process holds the file open.
      struct flock probe {};
      // Any other process with the file open holds a read or write lock on the open-mode byte, so
      // this write-lock probe fails while one does. The probe lock goes away when the descriptor
      // is closed below.
      probe.l_type = F_WRLCK;
      probe.l_whence = SEEK_SET;
      probe.l_start = static_cast<off_t>(kOpenModeLockOffset);
      probe.l_len = 1;
      if (::fcntl(fd, F_OFD_SETLK, &probe) != 0) {
        ::close(fd);
        ThrowTableError(VDB_OSEACCES, table);
      }
      ::close(EmptyFile(fd, table));
    }
  }
  return Open(path, mode, false, inMemory);
}

// Handles are matched by identity. When the last use goes, the entry and its shared_ptr are
// dropped, and the file closes once no other holder keeps it. A handle not in the list is ignored.
void FileList::Close(const std::shared_ptr<OsFile>& file) {
  std::lock_guard guard(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if ((*it)->file != file) continue;
    if (--(*it)->uses == 0) entries_.erase(it);
    return;
  }
}

// Disk lookups pass an error code, so a path that can't be examined counts as absent.
bool FileList::Exists(const std::string& path, bool inMemory) {
  std::lock_guard guard(mutex_);
  if (inMemory) {
    const std::string key = CanonicalKey(path, true);
    return std::any_of(memoryFiles_.begin(), memoryFiles_.end(), [&](auto& m) { return m.first == key; });
  }
  std::error_code ec;
  return fs::exists(path, ec);
}

// An open file can't be removed and raises VDB_FILEDELETEFAIL. A disk file that is already gone
// counts as removed.
void FileList::Remove(const std::string& path, bool inMemory) {
  std::lock_guard guard(mutex_);
  const std::string key = CanonicalKey(path, inMemory);
  for (auto& entry : entries_) {
    if (entry->key == key) ThrowTableError(VDB_FILEDELETEFAIL, TableNameOfPath(path));
  }
  if (inMemory) {
    std::erase_if(memoryFiles_, [&](auto& m) { return m.first == key; });
    return;
  }
  if (FaultInjection::Before(FileOperation::Unlink) || (::unlink(path.c_str()) != 0 && errno != ENOENT)) {
    ThrowTableError(VDB_FILEDELETEFAIL, TableNameOfPath(path));
  }
}

void FileList::Rename(const std::string& from, const std::string& to, bool inMemory) {
  std::lock_guard guard(mutex_);
  // In memory, the bytes under `to` are dropped and `from`'s take over its key, so a later Open of
  // `to` finds them.
  if (inMemory) {
    const std::string fromKey = CanonicalKey(from, true);
    const std::string toKey = CanonicalKey(to, true);
    std::erase_if(memoryFiles_, [&](auto& m) { return m.first == toKey; });
    for (auto& m : memoryFiles_) {
      if (m.first == fromKey) m.first = toKey;
    }
    return;
  }
  if (FaultInjection::Before(FileOperation::Rename)) ThrowOsError(EIO, TableNameOfPath(from));
  if (::rename(from.c_str(), to.c_str()) != 0) ThrowOsError(errno, TableNameOfPath(from));
}

// The table name in errors is the folder's last component. An empty folder means the current one.
void SyncFolder(const std::string& folder) {
  const std::string table = TableNameOfPath(folder);
  if (FaultInjection::Before(FileOperation::Sync)) ThrowTableError(VDB_WRITEERR, table);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowOsError(errno, table);
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0 && error != EINVAL) ThrowTableError(VDB_WRITEERR, table);  // EINVAL: a folder that cannot be synced
}

// Opening /proc/self/fd/N reaches the very inode the descriptor refers to, even after a rename or
// unlink, and yields a new open file description with its own flags, here O_DIRECT. In-memory
// files also have descriptors, from memfd, and the tmpfs check turns them away.
int OpenPastCache(const OsFile& file, int access) {
  if (file.Descriptor() < 0) return -1;
  struct statfs system {};
  if (::fstatfs(file.Descriptor(), &system) != 0 || system.f_type == TMPFS_MAGIC) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(file.Descriptor());
  return ::open(self.c_str(), access | O_DIRECT | O_CLOEXEC);
}

// The exact name is tried first, a single lookup. Only then is the folder scanned, and the first
// entry whose lower-cased name matches wins, in the folder's own unspecified order. A folder that
// can't be read gives an empty string.
std::string FindFileNoCase(const std::string& directory, const std::string& fileName) {
  fs::path dir = directory.empty() ? fs::path(".") : fs::path(directory);
  std::error_code ec;
  fs::path exact = dir / fileName;
  if (fs::exists(exact, ec)) return exact.string();
  const std::string wanted = Lower(fileName);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (Lower(it->path().filename().string()) == wanted) return it->path().string();
  }
  return {};
}

// Only the last dot counts, and a leading one is kept: "/d/Cust.dat" gives "Cust", "a.b.c" gives
// "a.b" and ".dat" stays ".dat".
std::string TableNameOfPath(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace vesk
