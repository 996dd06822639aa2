/*
 * Keeps one process-wide handler behind a mutex: SetApplicationErrorHandler swaps it, and
 * HandleApplicationError copies it out under the lock.
 */
#include "engine/components/ApplicationErrors.h"

#include <iostream>
#include <mutex>

namespace vesk {
namespace {

std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

ApplicationErrorHandler& InstalledHandler() {
  static ApplicationErrorHandler handler;
  return handler;
}

}  // namespace

ApplicationErrorHandler SetApplicationErrorHandler(ApplicationErrorHandler handler) {
  std::lock_guard lock(HandlerMutex());
  ApplicationErrorHandler previous = std::move(InstalledHandler());
  InstalledHandler() = std::move(handler);
  return previous;
}

void HandleApplicationError(const std::exception& error) {
  ApplicationErrorHandler handler;
  {
    std::lock_guard lock(HandlerMutex());
    // A copy, so the handler runs unlocked and may itself call SetApplicationErrorHandler without
    // deadlocking on the non-recursive mutex.
    handler = InstalledHandler();
  }
  if (handler) {
    handler(error);
  } else {
    std::cerr << error.what() << '\n';
  }
}

}  // namespace vesk
