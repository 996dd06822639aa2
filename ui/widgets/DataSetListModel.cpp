/*
 * Serves one field of a data set's records as list rows, caching them in blocks of kBlockRows,
 * with at most kCachedBlocks blocks kept. The FieldDataLink drives it: activation and data-set
 * changes clear the cache, a field edit marks only the current row for re-reading, and cursor
 * moves only emit currentRowChanged.
 */
#include "ui/widgets/DataSetListModel.h"

#include <algorithm>

#include "engine/components/ApplicationErrors.h"

namespace vesk {

DataSetListModel::DataSetListModel(QObject* parent) : QAbstractListModel(parent), link_(this) {
  connect(&link_, &FieldDataLink::activeChanged, this, &DataSetListModel::Reset);
  connect(&link_, &FieldDataLink::dataSetChanged, this, &DataSetListModel::Reset);
  // A cursor move changes no row text, so the cache stays and only the new current row is
  // reported.
  connect(&link_, &FieldDataLink::scrolled, this, [this] { emit currentRowChanged(CurrentRow()); });
  connect(&link_, &FieldDataLink::fieldChanged, this, &DataSetListModel::CurrentRecordEdited);
}

void DataSetListModel::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  Reset();
}

void DataSetListModel::SetFieldName(const QString& name) {
  link_.SetFieldName(name);
  Reset();
}

int DataSetListModel::CurrentRow() const {
  const TDataSet* data = link_.DataSet();
  // RecNo counts from 1; an inactive link or a missing data set gives -1.
  return link_.Active() && data != nullptr ? data->RecNo() - 1 : -1;
}

void DataSetListModel::Reset() {
  beginResetModel();
  // Every cached block is dropped, because after an open, post, delete or refresh any record
  // number may hold another record.
  blocks_.clear();
  const TDataSet* data = link_.DataSet();
  count_ = link_.Active() && data != nullptr ? data->RecordCount() : 0;
  endResetModel();
  emit currentRowChanged(CurrentRow());
}

void DataSetListModel::CurrentRecordEdited() {
  const int row = CurrentRow();
  // A value outside the current row count, such as -1, leaves the model unchanged.
  if (row < 0 || row >= count_) return;
  auto block = blocks_.find(row / kBlockRows);
  if (block != blocks_.end() && static_cast<size_t>(row % kBlockRows) < block->second.rows.size()) {
    // Only the slot is cleared; the next Text call re-reads this one row. Row 130, for example, is
    // slot 2 of block 2 (130 / 64 = 2, 130 % 64 = 2).
    block->second.rows[static_cast<size_t>(row % kBlockRows)].reset();
  }
  emit dataChanged(index(row), index(row), {Qt::DisplayRole});
}

int DataSetListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

QVariant DataSetListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count_) return {};
  const QString* text = Text(index.row());
  // Text returns a pointer into the cache; it is copied into the QVariant at once, before any
  // later lookup can evict its block.
  return text != nullptr ? QVariant(*text) : QVariant();
}

std::vector<QString> DataSetListModel::Read(int firstRow, int count) const {
  std::vector<QString> texts;
  TDataSet* data = link_.DataSet();
  TField* field = link_.Field();
  if (field == nullptr) return texts;
  try {
    // Rows count from 0 and record numbers from 1, hence the +1.
    for (const auto& row : data->ReadRows(firstRow + 1, count, {field})) {
      texts.push_back(QString::fromStdString(ValueToText(row[0])));
    }
  } catch (const std::exception& error) {
    // Errors are reported and not raised; the rows read before the error are returned, possibly
    // none, and the missing ones show as empty.
    HandleApplicationError(error);
  }
  return texts;
}

const QString* DataSetListModel::Text(int row) const {
  const int number = row / kBlockRows;
  const size_t offset = static_cast<size_t>(row % kBlockRows);
  auto found = blocks_.find(number);
  if (found == blocks_.end()) {
    // When the cache is full, the block with the smallest lastUse, the one used longest ago, is
    // evicted first.
    if (blocks_.size() >= static_cast<size_t>(kCachedBlocks)) {
      auto oldest = std::min_element(blocks_.begin(), blocks_.end(),
                                     [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
      blocks_.erase(oldest);
    }
    Block block;
    for (QString& text : Read(number * kBlockRows, kBlockRows)) block.rows.emplace_back(std::move(text));
    found = blocks_.emplace(number, std::move(block)).first;
  }
  Block& block = found->second;
  block.lastUse = ++useClock_;
  // A short block, such as the last one or a read that stopped early, has no slot for this offset.
  // With 100 rows, block 1 holds rows 64 to 99, so its size is 36.
  if (offset >= block.rows.size()) return nullptr;
  if (!block.rows[offset]) {
    std::vector<QString> one = Read(row, 1);
    if (one.empty()) return nullptr;
    block.rows[offset] = std::move(one[0]);
  }
  return &*block.rows[offset];
}

}  // namespace vesk
