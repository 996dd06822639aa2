#pragma once
// Byte-range lock positions of the table files. They lie far beyond the data
// so that they never cover real bytes; all are unsigned 32-bit offsets.

#include <cstdint>

namespace vesk {

// Data file.
constexpr uint64_t kDataWriteLockOffset = 0xFFFFFFFFull;  // internal write lock, 1 byte
// Record lock of record number n: 0xFFFFFFFE - n, 1 byte.
constexpr uint64_t RecordLockOffset(uint32_t recordNumber) { return 0xFFFFFFFEull - recordNumber; }
// Whole-table lock: covers the record locks of records 1 to 200,000,001.
constexpr uint64_t kTableLockOffset = 0xF4143DFDull;  // 4,094,967,293
constexpr uint64_t kTableLockLength = 200000001ull;
// Semaphore n (1 to 1024): 0xF4143DFC - n, 1 byte.
constexpr uint64_t SemaphoreLockOffset(uint32_t n) { return 0xF4143DFCull - n; }

// Index and BLOB files: the table's write lock covers every reader's byte.
constexpr uint64_t kWriteRegionOffset = 0xFFFEFFFFull;
constexpr uint64_t kWriteRegionLength = 65536;
// Read lock of one reader: 0xFFFFFFFF - r, r in 1 to 65,535.
constexpr uint64_t ReadLockOffset(uint32_t r) { return 0xFFFFFFFFull - r; }

constexpr int kInternalLockAttempts = 32767;
constexpr int kInternalLockPauseMs = 3;

}  // namespace vesk
