#pragma once
// The shared body of the file fuzz targets: a small but complete table kept
// in memory (every field type family, memos spanning several BLOB blocks,
// indexes in all four key compression modes, a text index and free slots),
// one of whose files is damaged by the fuzz input before the table is opened
// and driven through reads and writes. Only engine errors may come out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::fuzz {

// The pristine bytes of the seed table's file with this extension (".DAT",
// ".IDX" or ".BLB"), built once per process.
const std::vector<uint8_t>& PristineFile(const std::string& extension);

// Input layout. Byte 0 chooses the mode:
//   bits 0-1 == 3  the rest of the input replaces the whole file
//   otherwise      the rest is a list of patches, each
//                  [offset: 3 bytes LE, taken modulo the file size + 64]
//                  [length: 1 byte, low 6 bits] [that many bytes to write]
//   bit 2          after patching, cut the file to (last 2 input bytes LE)
//                  modulo its size
// so that most inputs are near-valid files rather than noise. The last input
// byte also picks the index that is walked and searched.
std::vector<uint8_t> DamagedFile(const std::vector<uint8_t>& pristine, const uint8_t* data, size_t size);

// Writes the seed table with the file `extension` replaced by `damaged`,
// opens it and exercises it. Returns 0 (the libFuzzer convention); anything
// but an engine error propagates and is reported by the fuzzer.
int RunOnDamagedFile(const std::string& extension, const uint8_t* data, size_t size);

}  // namespace vesk::fuzz
