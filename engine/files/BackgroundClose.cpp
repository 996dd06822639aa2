/*
 * Hands descriptors to one worker thread, started on first use, that closes them one at a time in
 * the order they were queued. Callers, the worker and waiters all share a single mutex and
 * condition variable. The closer is a function-local static, so at process end its destructor sets
 * the stop flag and joins the worker, which returns only once the queue is empty.
 */
#include "engine/files/BackgroundClose.h"

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace vesk {
namespace {

class Closer {
 public:
  ~Closer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Close(int descriptor) {
    std::lock_guard lock(mutex_);
    // If the worker thread cannot be started, the descriptor is closed on the calling thread, so
    // no close is ever lost.
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Work(); });
      } catch (const std::system_error&) {
        ::close(descriptor);
        return;
      }
    }
    pending_.push_back(descriptor);
    wake_.notify_all();
  }

  void Await() {
    std::unique_lock lock(mutex_);
    // The queue being empty is not enough: the worker pops a descriptor before closing it, so
    // `closing_` covers the close still in flight.
    wake_.wait(lock, [this] { return pending_.empty() && !closing_; });
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
      // A stop request ends the loop only once nothing is queued, so every close asked for before
      // shutdown still happens.
      if (pending_.empty()) return;  // stopping, every close done
      const int descriptor = pending_.front();
      pending_.pop_front();
      closing_ = true;
      lock.unlock();
      ::close(descriptor);
      lock.lock();
      closing_ = false;
      wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<int> pending_;
  bool closing_ = false;
  bool stop_ = false;
  std::thread thread_;
};

Closer& TheCloser() {
  static Closer closer;
  return closer;
}

}  // namespace

void CloseInBackground(int descriptor) { TheCloser().Close(descriptor); }

void AwaitBackgroundCloses() { TheCloser().Await(); }

}  // namespace vesk
