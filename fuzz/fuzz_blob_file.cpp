// Fuzz target: the table's .BLB file damaged by the input (see DamagedTable.h).
#include "fuzz/DamagedTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return vesk::fuzz::RunOnDamagedFile(".BLB", data, size);
}
