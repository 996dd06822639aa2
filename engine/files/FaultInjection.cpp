#include "engine/files/FaultInjection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace vesk {
namespace {

// Bytes that stood at `offset` before a write or truncate; shorter than the
// range overwritten where the file ended before it.
struct Overwritten {
  uint64_t offset;
  std::vector<uint8_t> bytes;
};

// What a power cut would take back from one file: its writes since its last
// sync, undone newest first, and its size at that sync.
struct UnsyncedFile {
  dev_t device;
  ino_t inode;
  int fd;  // a description of our own, without O_DIRECT, to read and restore
  uint64_t syncedSize;
  std::vector<Overwritten> overwritten;
};

struct State {
  std::atomic<bool> armed{false};
  std::mutex mutex;
  std::array<uint64_t, 5> counts{};
  std::optional<FaultPoint> point;
  FaultEffect effect = FaultEffect::Stop;
  std::vector<UnsyncedFile> files;
};

State& TheState() {
  static State state;
  return state;
}

uint64_t SizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

void ForgetFiles(State& state) {
  for (auto& file : state.files) ::close(file.fd);
  state.files.clear();
}

// The record of `fd`'s file, made on its first write since Arm; null when the
// file cannot be opened again.
UnsyncedFile* Track(State& state, int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return nullptr;
  for (auto& file : state.files) {
    if (file.device == st.st_dev && file.inode == st.st_ino) return &file;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int own = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
  if (own < 0) return nullptr;
  state.files.push_back({st.st_dev, st.st_ino, own, static_cast<uint64_t>(st.st_size), {}});
  return &state.files.back();
}

void KeepOverwritten(UnsyncedFile& file, uint64_t offset, uint64_t length) {
  const uint64_t size = SizeOf(file.fd);
  Overwritten kept{offset, {}};
  if (offset < size) {
    kept.bytes.resize(static_cast<size_t>(std::min(length, size - offset)));
    const ssize_t n = ::pread(file.fd, kept.bytes.data(), kept.bytes.size(), static_cast<off_t>(offset));
    kept.bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  file.overwritten.push_back(std::move(kept));
}

// Puts every tracked file back as it stood at its last sync.
void LoseUnsynced(State& state) {
  for (auto& file : state.files) {
    for (auto it = file.overwritten.rbegin(); it != file.overwritten.rend(); ++it) {
      if (!it->bytes.empty()) (void)::pwrite(file.fd, it->bytes.data(), it->bytes.size(), static_cast<off_t>(it->offset));
    }
    (void)::ftruncate(file.fd, static_cast<off_t>(file.syncedSize));
  }
}

// Counts one operation; true when it is the armed point.
bool Reached(State& state, FileOperation operation) {
  const uint64_t count = ++state.counts[static_cast<size_t>(operation)];
  return state.point && state.point->operation == operation && state.point->occurrence == count;
}

// What happens at the armed point: true asks the caller to fail.
bool Strike(State& state) {
  if (state.effect == FaultEffect::Fail) return true;
  if (state.effect == FaultEffect::StopLosingUnsynced) LoseUnsynced(state);
  ::_exit(FaultInjection::kStoppedExitCode);
}

bool Losing(const State& state) { return state.effect == FaultEffect::StopLosingUnsynced; }

}  // namespace

void FaultInjection::Arm(std::optional<FaultPoint> point, FaultEffect effect) {
  State& state = TheState();
  std::lock_guard guard(state.mutex);
  ForgetFiles(state);
  state.counts = {};
  state.point = point;
  state.effect = effect;
  state.armed.store(true, std::memory_order_release);
}

void FaultInjection::Disarm() {
  State& state = TheState();
  std::lock_guard guard(state.mutex);
  state.armed.store(false, std::memory_order_release);
  state.point.reset();
  ForgetFiles(state);
}

uint64_t FaultInjection::Count(FileOperation operation) {
  State& state = TheState();
  std::lock_guard guard(state.mutex);
  return state.counts[static_cast<size_t>(operation)];
}

bool FaultInjection::BeforeWrite(int fd, uint64_t offset, uint64_t length) {
  State& state = TheState();
  if (!state.armed.load(std::memory_order_relaxed)) return false;
  std::lock_guard guard(state.mutex);
  if (Reached(state, FileOperation::Write)) return Strike(state);
  if (Losing(state)) {
    if (UnsyncedFile* file = Track(state, fd)) KeepOverwritten(*file, offset, length);
  }
  return false;
}

bool FaultInjection::BeforeTruncate(int fd, uint64_t size) {
  State& state = TheState();
  if (!state.armed.load(std::memory_order_relaxed)) return false;
  std::lock_guard guard(state.mutex);
  if (Reached(state, FileOperation::Truncate)) return Strike(state);
  if (Losing(state)) {
    UnsyncedFile* file = Track(state, fd);
    const uint64_t current = SizeOf(fd);
    if (file && size < current) KeepOverwritten(*file, size, current - size);
  }
  return false;
}

bool FaultInjection::Before(FileOperation operation) {
  State& state = TheState();
  if (!state.armed.load(std::memory_order_relaxed)) return false;
  std::lock_guard guard(state.mutex);
  return Reached(state, operation) && Strike(state);
}

bool FaultInjection::BeforeSync(int fd) {
  State& state = TheState();
  if (!state.armed.load(std::memory_order_relaxed)) return false;
  std::lock_guard guard(state.mutex);
  if (Reached(state, FileOperation::Sync)) return Strike(state);
  struct stat st {};
  if (Losing(state) && ::fstat(fd, &st) == 0) {
    for (auto& file : state.files) {
      if (file.device != st.st_dev || file.inode != st.st_ino) continue;
      file.overwritten.clear();
      file.syncedSize = static_cast<uint64_t>(st.st_size);
    }
  }
  return false;
}

}  // namespace vesk
