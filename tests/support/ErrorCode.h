#pragma once
// The engine error code an action raises, 0 when it raises none.

#include <cstdint>

#include "engine/files/EngineError.h"

namespace vesk::testing {

template <typename F>
uint16_t ErrorCodeOf(F&& action) {
  try {
    action();
  } catch (const EVdbEngineError& error) {
    return error.ErrorCode();
  }
  return 0;
}

}  // namespace vesk::testing
