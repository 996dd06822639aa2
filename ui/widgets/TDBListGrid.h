#pragma once
// The read-only one-column list of a data source's records (DataSetListModel)
// with row lines and a selection that stays visible without the focus. The
// selected row follows the data set's cursor; choosing a row moves the
// cursor there.

#include <QListView>

#include "ui/widgets/DataSetListModel.h"

namespace vesk {

class TDBListGrid : public QListView {
  Q_OBJECT

 public:
  explicit TDBListGrid(QWidget* parent = nullptr);

  TDataSource* DataSource() const { return model_.DataSource(); }
  void SetDataSource(TDataSource* source) { model_.SetDataSource(source); }
  QString DataField() const { return model_.FieldName(); }
  void SetDataField(const QString& name) { model_.SetFieldName(name); }
  DataSetListModel& Model() { return model_; }

 private:
  void ShowRow(int row);
  void RowChosen(const QModelIndex& current);

  DataSetListModel model_;
  bool following_ = false;  // the selection is following the cursor, not the user
};

}  // namespace vesk
