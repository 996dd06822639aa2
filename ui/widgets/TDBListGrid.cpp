/*
 * Shows a data source's records as a one-column list and keeps the selection and the data set's
 * cursor in step both ways. The model's currentRowChanged drives ShowRow, and the user's
 * current-index change drives RowChosen, which sets the record number. following_ marks selection
 * changes made by ShowRow, so RowChosen does not send them back to the data set.
 */
#include "ui/widgets/TDBListGrid.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include "engine/components/ApplicationErrors.h"

namespace vesk {

namespace {

// Draws each row as usual with a line under it.
class RowLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Midlight));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
  }
};

}  // namespace

TDBListGrid::TDBListGrid(QWidget* parent) : QListView(parent), model_(this) {
  setModel(&model_);
  setUniformItemSizes(true);  // the view must not ask every row for its size
  setEditTriggers(NoEditTriggers);
  setSelectionMode(SingleSelection);
  setItemDelegate(new RowLineDelegate(this));
  QPalette colours = palette();
  // The active highlight colours are copied into the inactive group, so the selected row stays as
  // visible when the list lacks focus.
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
    colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
  }
  setPalette(colours);
  connect(&model_, &DataSetListModel::currentRowChanged, this, &TDBListGrid::ShowRow);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &TDBListGrid::RowChosen);
}

void TDBListGrid::ShowRow(int row) {
  following_ = true;
  if (row >= 0) {
    const QModelIndex index = model_.index(row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
  } else {
    // A negative row means there is no current record, so the selection is cleared.
    selectionModel()->clear();
  }
  following_ = false;
}

void TDBListGrid::RowChosen(const QModelIndex& current) {
  TDataSet* data = model_.DataSource() != nullptr ? model_.DataSource()->DataSet() : nullptr;
  if (following_ || !current.isValid() || data == nullptr || !data->Active()) return;
  try {
    // Model rows count from 0 and record numbers from 1, so row 4 is record 5.
    data->SetRecNo(current.row() + 1);
  } catch (const std::exception& error) {
    HandleApplicationError(error);
  }
  // A move the data set refused (a post that failed) puts the selection back.
  if (model_.CurrentRow() != current.row()) ShowRow(model_.CurrentRow());
}

}  // namespace vesk
