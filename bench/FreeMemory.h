#pragma once
// Warms the system's free memory before a timed operation. On a virtual
// machine whose host takes back free memory (a balloon reporting free pages),
// the first write into each such page costs a fault in the host: on the
// machines we measure on, writing 1.7 GB into new page-cache pages takes
// about 4 s the first time and 0.25 s right after. That cost follows the
// number of bytes written, not the engine, and a desktop does not have it;
// touching and releasing a few gigabytes just before the operation lets
// the figures show the engines. Not timed; every store gets the same.

#include <cstddef>

namespace vesk::bench {

// Touches `bytes` of new memory, one write per page, and releases it.
void WarmFreeMemory(size_t bytes);

}  // namespace vesk::bench
