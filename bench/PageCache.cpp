/*
 * Settles each regular file directly in the folder in turn: its data is flushed, its cached pages
 * are dropped, and it is read through once in 1 MiB chunks. Subfolders are skipped. A failed open,
 * sync, advice or read throws, naming the file.
 */
#include "bench/PageCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace vesk::bench {

void SettlePageCache(const std::string& folder) {
  std::vector<char> buffer(1 << 20);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + entry.path().string());
    // Only pages already on disk can be dropped.
    bool settled = ::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ssize_t got = 0;
    while (settled && (got = ::read(fd, buffer.data(), buffer.size())) > 0) {
    }
    // A read error leaves got negative, so only a clean end of file counts as settled.
    settled = settled && got == 0;
    ::close(fd);
    if (!settled) throw std::runtime_error("cannot settle " + entry.path().string());
  }
}

}  // namespace vesk::bench
