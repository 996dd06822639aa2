#pragma once
// Walks a fault over every file operation of a piece of work: the work runs
// in a forked child that the file layer stops at the chosen write, rename,
// truncate, unlink or sync; the parent then checks what the child left on
// disk. Fork only while the parent holds no open table and runs no engine
// thread: the child starts from the parent's memory.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/files/FaultInjection.h"

namespace vesk::testing {

inline constexpr std::array<FileOperation, 5> kEveryFileOperation = {
    FileOperation::Write, FileOperation::Rename, FileOperation::Truncate, FileOperation::Unlink, FileOperation::Sync};

inline const char* NameOf(FileOperation operation) {
  switch (operation) {
    case FileOperation::Write: return "write";
    case FileOperation::Rename: return "rename";
    case FileOperation::Truncate: return "truncate";
    case FileOperation::Unlink: return "unlink";
    case FileOperation::Sync: return "sync";
  }
  return "?";
}

using FileOperationCounts = std::array<uint64_t, kEveryFileOperation.size()>;

// How a child run ended.
enum class ChildEnd { Finished, Stopped, Raised, Crashed };

// Runs `work` in a child process with the seam armed at `point` (counting
// only when there is none); the child's counts come back through `counts`.
inline ChildEnd RunInChild(const std::function<void()>& work, std::optional<FaultPoint> point, FaultEffect effect,
                           FileOperationCounts* counts = nullptr) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return ChildEnd::Crashed;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    FaultInjection::Arm(point, effect);
    int code = 0;
    try {
      work();
    } catch (...) {
      code = 1;
    }
    FileOperationCounts seen{};
    for (size_t i = 0; i < seen.size(); ++i) seen[i] = FaultInjection::Count(kEveryFileOperation[i]);
    (void)!::write(pipeEnds[1], seen.data(), sizeof seen);
    ::_exit(code);
  }
  ::close(pipeEnds[1]);
  FileOperationCounts seen{};
  const bool gotCounts = ::read(pipeEnds[0], seen.data(), sizeof seen) == static_cast<ssize_t>(sizeof seen);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (counts && gotCounts) *counts = seen;
  if (!WIFEXITED(status)) return ChildEnd::Crashed;
  switch (WEXITSTATUS(status)) {
    case 0: return ChildEnd::Finished;
    case 1: return ChildEnd::Raised;
    case FaultInjection::kStoppedExitCode: return ChildEnd::Stopped;
    default: return ChildEnd::Crashed;
  }
}

// Runs `work` to its end in a child, counting its file operations.
inline FileOperationCounts CountFileOperations(const std::function<void()>& work) {
  FileOperationCounts counts{};
  EXPECT_EQ(RunInChild(work, std::nullopt, FaultEffect::Stop, &counts), ChildEnd::Finished);
  return counts;
}

// For every file operation of `work`, in turn: `prepare` lays down the
// starting state, `work` runs in a child stopped right before that
// operation (`effect`), and `check` looks at what is left. The point stopped
// at is in the test's trace of any failure `check` reports.
inline void WalkEveryStop(const std::function<void()>& prepare, const std::function<void()>& work,
                          const std::function<void(const FaultPoint&)>& check,
                          FaultEffect effect = FaultEffect::Stop) {
  prepare();
  const FileOperationCounts counts = CountFileOperations(work);
  for (size_t kind = 0; kind < kEveryFileOperation.size(); ++kind) {
    for (uint64_t n = 1; n <= counts[kind]; ++n) {
      const FaultPoint point{kEveryFileOperation[kind], n};
      SCOPED_TRACE(std::string("stopped at ") + NameOf(point.operation) + " " + std::to_string(n) +
                   (effect == FaultEffect::StopLosingUnsynced ? ", unsynced bytes lost" : ""));
      prepare();
      const ChildEnd end = RunInChild(work, point, effect);
      ASSERT_EQ(end, ChildEnd::Stopped);
      check(point);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace vesk::testing
