#pragma once
// Puts a folder's files into the state they have after a restart: written
// to disk, dropped from the system's page cache and read back once. Files
// that were just written in small pieces sit in the cache in small pieces,
// which makes mapping them dearer than after a plain read from disk, where
// the system reads ahead in large ones; an address book is mostly opened
// in that second state. Not timed; every store of a size gets the same.

#include <string>

namespace vesk::bench {

void SettlePageCache(const std::string& folder);

}  // namespace vesk::bench
