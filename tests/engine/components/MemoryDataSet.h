#pragma once
// A data set over rows held in memory, for the framework's tests. Rows keep
// an ID that serves as bookmark and as the value of an auto-increment
// column; PostError makes the next posts fail the way the engine does.

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/DataSet.h"
#include "engine/files/EngineError.h"

namespace vesk::testing {

struct Column {
  std::string name;
  TFieldType type;
  int size = 0;
  bool required = false;
};

class MemoryDataSet : public TDataSet {
 public:
  struct Row {
    int32_t id = 0;
    std::vector<FieldValue> values;
  };

  MemoryDataSet(std::vector<Column> columns, const std::vector<std::vector<FieldValue>>& rows)
      : columns_(std::move(columns)) {
    for (const auto& values : rows) rows_.push_back(Row{nextId_++, values});
    for (Row& row : rows_) StampId(row);
  }
  ~MemoryDataSet() override { Close(); }

  const std::vector<Row>& Rows() const { return rows_; }
  // Another user's deletion: the data set sees it at its next Refresh.
  void DeleteBehindTheCursor(size_t index) { rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index)); }
  // While set, posts (deletes) fail with this engine error code and change nothing.
  std::optional<uint16_t> postError;
  std::optional<uint16_t> deleteError;
  bool readOnly = false;
  int editLocks = 0;  // taken by InternalEdit, released by post, cancel and delete

 protected:
  void InternalOpen() override {
    for (const Column& column : columns_) FieldDefsForUpdate().Add(column.name, column.type, column.size, column.required);
    position_ = -1;
  }
  void InternalClose() override {}
  void InternalFirst() override { position_ = -1; }
  void InternalLast() override { position_ = static_cast<int>(rows_.size()); }
  TGetResult GetRecord(TGetMode mode) override {
    int target = position_;
    if (mode == TGetMode::Next) ++target;
    if (mode == TGetMode::Prior) --target;
    if (target < 0 || target >= static_cast<int>(rows_.size())) {
      return mode == TGetMode::Prior ? TGetResult::Bof : TGetResult::Eof;
    }
    position_ = target;
    current_ = rows_[static_cast<size_t>(position_)];
    return TGetResult::Ok;
  }
  void InternalInitRecord(bool append) override {
    append_ = append;
    edit_ = Row{0, std::vector<FieldValue>(columns_.size())};
  }
  void InternalEdit() override {
    edit_ = rows_[static_cast<size_t>(position_)];
    ++editLocks;
  }
  void InternalPost(bool inserting) override {
    if (postError) ThrowTableError(*postError, "Memory");
    if (inserting) {
      Row row = edit_;
      row.id = nextId_++;
      StampId(row);
      const int at = append_ || position_ < 0 ? static_cast<int>(rows_.size()) : position_;
      rows_.insert(rows_.begin() + at, row);
      position_ = at;
    } else {
      rows_[static_cast<size_t>(position_)] = edit_;
      --editLocks;
    }
    current_ = rows_[static_cast<size_t>(position_)];
  }
  void InternalCancel() override {
    if (State() == dsEdit) --editLocks;
  }
  void InternalDelete() override {
    if (deleteError) ThrowTableError(*deleteError, "Memory");
    if (State() == dsEdit) --editLocks;
    rows_.erase(rows_.begin() + position_);
  }
  void InternalRefresh() override {
    // Stay on the current record; when it is gone the same index holds the following one.
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].id == current_.id) position_ = static_cast<int>(i);
    }
  }
  int GetRecNo() const override { return position_ + 1; }
  bool InternalSetRecNo(int recNo) override {
    if (recNo < 1 || recNo > static_cast<int>(rows_.size())) return false;
    position_ = recNo - 1;
    current_ = rows_[static_cast<size_t>(position_)];
    return true;
  }
  int GetRecordCount() const override { return static_cast<int>(rows_.size()); }
  TBookmark GetBookmarkData() const override {
    TBookmark bookmark(sizeof current_.id);
    std::memcpy(bookmark.data(), &current_.id, sizeof current_.id);
    return bookmark;
  }
  bool InternalGotoBookmark(const TBookmark& bookmark) override {
    const int index = IndexOf(bookmark);
    if (index < 0) return false;
    position_ = index;
    current_ = rows_[static_cast<size_t>(index)];
    return true;
  }
  bool InternalBookmarkValid(const TBookmark& bookmark) const override { return IndexOf(bookmark) >= 0; }
  FieldValue GetFieldData(int fieldNo, TRecordBuffer buffer) const override {
    return (buffer == TRecordBuffer::Edit ? edit_ : current_).values[static_cast<size_t>(fieldNo - 1)];
  }
  void SetFieldData(int fieldNo, const FieldValue& value) override {
    edit_.values[static_cast<size_t>(fieldNo - 1)] = value;
  }
  bool CanModify() const override { return !readOnly; }

 private:
  void StampId(Row& row) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].type == ftAutoInc) row.values[i] = int64_t{row.id};
    }
  }
  int IndexOf(const TBookmark& bookmark) const {
    if (bookmark.size() != sizeof(int32_t)) return -1;
    int32_t id = 0;
    std::memcpy(&id, bookmark.data(), sizeof id);
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].id == id) return static_cast<int>(i);
    }
    return -1;
  }

  std::vector<Column> columns_;
  std::vector<Row> rows_;
  int32_t nextId_ = 1;
  int position_ = -1;  // index of the record under the cursor; -1 and size() are the ends
  Row current_;
  Row edit_;
  bool append_ = false;
};

}  // namespace vesk::testing
