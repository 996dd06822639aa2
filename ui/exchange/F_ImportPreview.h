#pragma once
// F_ImportPreview: before an import writes, the user sees the first records
// as they would be stored, their count and every problem found, and chooses
// to go on or to leave the address book as it is.

#include <QDialog>

#include "data/ImportPreview.h"

namespace vesk {

class F_ImportPreview : public QDialog {
  Q_OBJECT

 public:
  explicit F_ImportPreview(const ImportPreview& preview, QWidget* parent = nullptr);
};

// Shows the preview modally in the current language; true when the user
// chose to import.
[[nodiscard]] bool ShowImportPreview(QWidget* parent, const ImportPreview& preview);

}  // namespace vesk
