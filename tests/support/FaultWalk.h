#pragma once
// Walks every point at which the file layer writes, renames, truncates,
// unlinks or syncs while an operation runs: the operation runs in a forked
// child, once to count those points, then once per point and effect with the
// child stopped there (for StopLosingUnsynced, after everything not synced
// was put back, as a power cut leaves it). After each run the parent checks
// what the child left. Fork only while the parent holds no open table and
// runs no engine thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/files/FaultInjection.h"

namespace vesk::testing {

// Where a child was stopped, for messages.
struct FaultStop {
  FaultPoint point;
  FaultEffect effect;
  bool finished = false;  // the operation ran to its end before the point came
};
std::string Describe(const FaultStop& stop);

struct FaultWalk {
  // Lays down the state the operation starts from, in the parent, before each child.
  std::function<void()> prepare;
  // The operation, in the child; an exception fails the walk.
  std::function<void()> operation;
  // Checks what the child left, in the parent (use SCOPED_TRACE(Describe(stop))).
  std::function<void(const FaultStop& stop)> check;
  std::vector<FaultEffect> effects = {FaultEffect::Stop, FaultEffect::StopLosingUnsynced};
  std::vector<FileOperation> operations = {FileOperation::Write, FileOperation::Rename, FileOperation::Truncate,
                                           FileOperation::Unlink, FileOperation::Sync};
};

// Runs `body` in a forked child; returns its exit status (0 when it ran to
// its end, 87 when it raised, -1 when a signal ended it).
int RunInChild(const std::function<void()>& body);

// The number of each kind of operation `walk.operation` makes (after one
// `prepare`), indexed by FileOperation.
std::vector<uint64_t> CountFaultPoints(const FaultWalk& walk);

// Runs the walk: every point of every kind of `walk.operations`, with every
// effect. Returns the number of points walked; fails the test (gtest) when a
// child dies otherwise than stopped or finished.
uint64_t WalkFaultPoints(const FaultWalk& walk);

}  // namespace vesk::testing
