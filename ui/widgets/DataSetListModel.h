#pragma once
// One column of a data source's records as a list model, for views over
// large live results: rows are read on demand by record number through
// TDataSet::ReadRows, in blocks, and only the most recently used blocks are
// kept. Scrolling 100,000 rows thus reads only the rows that are shown.
//
// Row r is record number r + 1. The model resets when the data set changes as
// a whole (open, post, delete, refresh), re-reads the current row when one of
// its fields changes, and reports moves of the data set's cursor through
// currentRowChanged. It never moves the cursor itself.

#include <QAbstractListModel>
#include <QString>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ui/widgets/FieldDataLink.h"

namespace vesk {

class DataSetListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kBlockRows = 64;
  static constexpr int kCachedBlocks = 16;

  explicit DataSetListModel(QObject* parent = nullptr);

  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source);
  QString FieldName() const { return link_.FieldName(); }
  void SetFieldName(const QString& name);
  // The data set's current record as a row; -1 when there is none.
  int CurrentRow() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 signals:
  void currentRowChanged(int row);

 private:
  struct Block {
    std::vector<std::optional<QString>> rows;  // nullopt: to be read again
    uint64_t lastUse = 0;
  };
  void Reset();
  void CurrentRecordEdited();
  // The text of `row`, reading its block (or the row alone) when needed.
  const QString* Text(int row) const;
  std::vector<QString> Read(int firstRow, int count) const;

  FieldDataLink link_;
  int count_ = 0;
  mutable std::unordered_map<int, Block> blocks_;
  mutable uint64_t useClock_ = 0;
};

}  // namespace vesk
