#pragma once
// Large working buffers (keys of every record of a table) are touched page
// by page once, and on virtual machines every first touch of a 4 KB page is
// costly: asking for transparent huge pages turns 512 of those into one.

#include <cstddef>

namespace vesk {

// Advises the system to back the 2 MB-aligned part of [data, data + bytes)
// with huge pages; a hint only, without effect where unsupported.
void AdviseHugePages(void* data, size_t bytes);

}  // namespace vesk
