// Writes the starting corpus of the file fuzz targets into <folder>/<target>/:
// the whole pristine file (replace mode) and patches that rewrite pristine
// bytes at the file's structural offsets (headers, every index page, slots
// and blocks), so the fuzzer starts from valid files with the places worth
// damaging already marked.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fuzz/DamagedTable.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kPatchLength = 16;

void WriteSeed(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteSeeds(const fs::path& folder, const std::string& extension, size_t structureStride) {
  fs::create_directories(folder);
  const std::vector<uint8_t>& file = vesk::fuzz::PristineFile(extension);
  std::vector<uint8_t> whole = {3};
  whole.insert(whole.end(), file.begin(), file.end());
  WriteSeed(folder, "whole", whole);
  WriteSeed(folder, "unchanged", {0});

  std::set<size_t> offsets;
  for (size_t at = 0; at < 128; at += kPatchLength) offsets.insert(at);  // every header starts the file
  for (size_t at = 0; at < file.size(); at += structureStride) offsets.insert(at);
  for (size_t at = 0; at < file.size(); at += std::max<size_t>(file.size() / 32, kPatchLength)) offsets.insert(at);
  for (size_t at : offsets) {
    const size_t length = std::min(kPatchLength, file.size() - at);
    std::vector<uint8_t> patch = {0, static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8),
                                  static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(length)};
    patch.insert(patch.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                 file.begin() + static_cast<std::ptrdiff_t>(at + length));
    WriteSeed(folder, "patch-" + std::to_string(at), patch);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  WriteSeeds(root / "fuzz_data_file", ".DAT", 768);   // field definitions
  WriteSeeds(root / "fuzz_index_file", ".IDX", 4096);  // index pages
  WriteSeeds(root / "fuzz_blob_file", ".BLB", 128);    // BLOB blocks of the seed table
  return 0;
}
