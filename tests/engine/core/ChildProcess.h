#pragma once
// Runs an action of this test program in a real second process, so that
// locks and exclusivity are tested across processes. The child performs its
// action, prints "ready", and holds what it took until its input closes.

#include <algorithm>
#include <string>
#include <vector>

namespace vesk::testing {

// A memo of `length` characters ending in `tag`, so that a torn or foreign
// value shows.
inline std::string TaggedMemo(const std::string& tag, size_t length) {
  return std::string(length - std::min(length, tag.size()), '.') + tag;
}

class ChildProcess {
 public:
  // Starts this program with the action's words in VESK_CHILD_ACTION and
  // waits for its "ready" (or its exit). `ok` tells whether it got ready.
  explicit ChildProcess(const std::vector<std::string>& action);
  ~ChildProcess();
  bool Ready() const { return ready_; }
  // Closes the child's input and returns its exit status.
  int Finish();

 private:
  int pid_ = -1;
  int input_ = -1;
  bool ready_ = false;
};

}  // namespace vesk::testing
