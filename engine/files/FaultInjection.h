#pragma once
// Fault injection at the file layer. Every write, truncate, rename, unlink and
// sync of a table file passes through here first, so that a test can make
// one of them fail or end the process right before it, and walk that point
// over every operation of a write, to show that no moment of it loses what
// was stored. Unarmed, each call costs one relaxed atomic load.
//
// Stopping ends the process with _exit(kStoppedExitCode) before the
// operation happens, as a kill would: what the system has been given stays.
// StopLosingUnsynced first puts back the bytes written to each file since
// its last sync (or since Arm) and cuts the file back to its synced size, as
// a power cut would leave it; renames and unlinks are kept as done, so a
// caller that needs one to last must sync the folder (SyncFolder).
//
// Thread safety: Arm and Disarm are for a single-threaded test set-up; the
// Before… calls may come from any thread.

#include <cstdint>
#include <optional>

namespace vesk {

enum class FileOperation : uint8_t { Write, Rename, Truncate, Unlink, Sync };

enum class FaultEffect : uint8_t {
  // That one operation fails as its system call would with EIO: the caller
  // raises its usual engine error, and later operations work again.
  Fail,
  // The process ends before the operation.
  Stop,
  // The process ends before the operation, losing what was never synced.
  StopLosingUnsynced,
};

struct FaultPoint {
  FileOperation operation;
  uint64_t occurrence;  // 1: the first operation of that kind after Arm
};

class FaultInjection {
 public:
  static constexpr int kStoppedExitCode = 86;

  // Counts operations from zero; injects `effect` at `point` when one is given.
  static void Arm(std::optional<FaultPoint> point, FaultEffect effect = FaultEffect::Stop);
  // Stops counting and injecting, and forgets what was kept for a loss.
  static void Disarm();
  // Operations of that kind seen since Arm.
  static uint64_t Count(FileOperation operation);

  // The file layer calls these right before the operation. True: the caller
  // must act as if the system call had failed with EIO.
  [[nodiscard]] static bool BeforeWrite(int fd, uint64_t offset, uint64_t length);
  [[nodiscard]] static bool BeforeTruncate(int fd, uint64_t size);
  [[nodiscard]] static bool Before(FileOperation operation);  // rename, unlink, and a sync of a folder
  [[nodiscard]] static bool BeforeSync(int fd);
};

}  // namespace vesk
