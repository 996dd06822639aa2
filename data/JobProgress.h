#pragma once
// How a long job (export, import) reports its progress and is stopped: the
// job calls the callback with the units done of the total; a false answer
// stops the job, which then raises JobCancelled after undoing what it began.

#include <QtGlobal>
#include <functional>
#include <stdexcept>

namespace vesk {

using JobProgress = std::function<bool(qint64 done, qint64 total)>;

class JobCancelled : public std::runtime_error {
 public:
  JobCancelled() : std::runtime_error("cancelled") {}
};

// Calls `progress` (when set) and raises JobCancelled on a false answer.
inline void ReportProgress(const JobProgress& progress, qint64 done, qint64 total) {
  if (progress && !progress(done, total)) throw JobCancelled();
}

}  // namespace vesk
