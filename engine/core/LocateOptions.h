#pragma once
// How a locate compares the values it looks for, for data sets and cursors alike.

namespace vesk {

struct LocateOptions {
  bool caseInsensitive = false;
  bool partialKey = false;  // a string value matches the fields that begin with it
};

}  // namespace vesk
