/*
 * Drives a file-fault walk. A first child process runs the operation with injection armed but no
 * stop, counts each kind of file operation, and sends the counts back through a pipe. The walk
 * then goes through each chosen kind, each occurrence from 1 to its count, and each effect. For
 * every combination it calls prepare, runs the operation in a fresh child armed to stop at that
 * point, and passes the outcome to check. Faults never touch the test process itself, because
 * every faulted run happens in a forked child.
 */
#include "tests/support/FaultWalk.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>

namespace vesk::testing {
namespace {

// One entry per FileOperation value. Counts are indexed by casting 0 to 4 to FileOperation.
constexpr int kKinds = 5;
constexpr int kFailedExitCode = 87;  // the operation raised in the child

const char* KindName(FileOperation operation) {
  switch (operation) {
    case FileOperation::Write: return "write";
    case FileOperation::Rename: return "rename";
    case FileOperation::Truncate: return "truncate";
    case FileOperation::Unlink: return "unlink";
    case FileOperation::Sync: return "sync";
  }
  return "?";
}

}  // namespace

int RunInChild(const std::function<void()>& body) {
  // Flushing before fork keeps buffered output from being printed by both processes.
  std::cout.flush();
  std::cerr.flush();
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      body();
    } catch (const std::exception& error) {
      std::cerr << "fault walk: the operation failed: " << error.what() << "\n";
      // _Exit ends the child without running the parent's exit handlers or stream flushes.
      std::_Exit(kFailedExitCode);
    }
    std::_Exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal reports -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Describe(const FaultStop& stop) {
  // Reads, for example, "power cut at write 3 (finished first)".
  return std::string(stop.effect == FaultEffect::StopLosingUnsynced ? "power cut" : "stop") + " at " +
         KindName(stop.point.operation) + " " + std::to_string(stop.point.occurrence) +
         (stop.finished ? " (finished first)" : "");
}

std::vector<uint64_t> CountFaultPoints(const FaultWalk& walk) {
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("fault walk: no pipe");
  walk.prepare();
  const int status = RunInChild([&] {
    ::close(channel[0]);
    // With no stop point, the run only counts operations.
    FaultInjection::Arm(std::nullopt);
    walk.operation();
    uint64_t counts[kKinds];
    for (int kind = 0; kind < kKinds; ++kind) counts[kind] = FaultInjection::Count(static_cast<FileOperation>(kind));
    FaultInjection::Disarm();
    if (::write(channel[1], counts, sizeof counts) != static_cast<ssize_t>(sizeof counts)) std::_Exit(1);
  });
  ::close(channel[1]);
  uint64_t counts[kKinds] = {};
  const bool read = ::read(channel[0], counts, sizeof counts) == static_cast<ssize_t>(sizeof counts);
  ::close(channel[0]);
  if (status != 0 || !read) throw std::runtime_error("fault walk: the counting run failed");
  return std::vector<uint64_t>(counts, counts + kKinds);
}

uint64_t WalkFaultPoints(const FaultWalk& walk) {
  const std::vector<uint64_t> counts = CountFaultPoints(walk);
  uint64_t walked = 0;
  for (FileOperation operation : walk.operations) {
    // Occurrences are numbered from 1. A kind that was never counted adds no stops.
    for (uint64_t occurrence = 1; occurrence <= counts[static_cast<int>(operation)]; ++occurrence) {
      for (FaultEffect effect : walk.effects) {
        FaultStop stop{{operation, occurrence}, effect};
        walk.prepare();
        const int status = RunInChild([&] {
          FaultInjection::Arm(stop.point, effect);
          walk.operation();
        });
        // Status 0 means the operation ended before reaching the stop point. The injector's stop
        // code means it was cut there. Any other status is reported, then skipped without calling
        // check or counting the stop.
        if (status != 0 && status != FaultInjection::kStoppedExitCode) {
          ADD_FAILURE() << Describe(stop) << ": the child ended with status " << status;
          continue;
        }
        stop.finished = status == 0;
        walk.check(stop);
        ++walked;
      }
    }
  }
  return walked;
}

}  // namespace vesk::testing
