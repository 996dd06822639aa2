#pragma once
// The application's handler for errors that must not stop the operation that
// met them (an exception raised by an OnFilterRecord handler, for one). The
// program installs its own, which shows the message; the default writes the
// message to the standard error stream.

#include <exception>
#include <functional>

namespace vesk {

using ApplicationErrorHandler = std::function<void(const std::exception& error)>;

// Installs `handler` for the whole process (an empty one restores the
// default) and returns the one it replaces.
ApplicationErrorHandler SetApplicationErrorHandler(ApplicationErrorHandler handler);
// Passes `error` to the installed handler.
void HandleApplicationError(const std::exception& error);

}  // namespace vesk
