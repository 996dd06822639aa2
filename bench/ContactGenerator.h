#pragma once
// Fictional contacts for the address-book workload. Contact number n is
// always the same contact, so every store and every run sees the same data.
// Last names come from about 500 syllable pairs: prefixes repeat, as they do
// in a real address book.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/files/FieldTypes.h"

namespace vesk::bench {

// One value per address column, in column order; ZIndex is left null (the
// store assigns it).
using Contact = std::vector<FieldValue>;

// A small deterministic generator (splitmix64), the same on every platform.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  size_t Below(size_t bound) { return static_cast<size_t>(Next() % bound); }
  bool OneIn(size_t n) { return Below(n) == 0; }

 private:
  uint64_t state_;
};

class ContactGenerator {
 public:
  ContactGenerator();

  [[nodiscard]] Contact Make(uint64_t serial) const;
  // Contacts first .. first + count - 1.
  [[nodiscard]] std::vector<Contact> Batch(uint64_t first, size_t count) const;
  // `count` last-name prefixes of one to four letters in mixed case, a few of
  // which match no name.
  [[nodiscard]] std::vector<std::string> Prefixes(size_t count, uint64_t seed) const;
  // A city for a point update.
  [[nodiscard]] std::string City(uint64_t serial) const;

 private:
  std::vector<std::string> lastNames_;
};

}  // namespace vesk::bench
