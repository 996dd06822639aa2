#pragma once
// Keeps a table open for the time of a job: opens it when it is closed, and
// closes it again on the way out; a table already open stays open.

#include "engine/components/VdbTable.h"

namespace vesk {

class TableKeptOpen {
 public:
  explicit TableKeptOpen(TVdbTable& table) : table_(table), opened_(!table.Active()) {
    if (opened_) table_.Open();
  }
  ~TableKeptOpen() {
    if (opened_) table_.Close();
  }
  TableKeptOpen(const TableKeptOpen&) = delete;
  TableKeptOpen& operator=(const TableKeptOpen&) = delete;

 private:
  TVdbTable& table_;
  bool opened_;
};

}  // namespace vesk
