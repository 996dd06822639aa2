#pragma once
// TF_ImportText: the text import window. The user picks a file, looks at
// any of its lines split into fields, gives file fields to address columns
// with the column buttons (left click assigns the selected field, another
// button clears the column), chooses add or replace mode, delimiter and
// encoding, and imports; "Importer fichier Vesk" reads the program's own
// layout without assignment. The reading and storing are TextImport's: the
// records are shown as stored before anything is written, and a fault or a
// cancel leaves the address table as it was.

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

#include "data/DelimitedText.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace vesk {

class MainWindowServices;

class TF_ImportText : public QDialog {
  Q_OBJECT

 public:
  using CustomNames = std::function<std::array<QString, 4>()>;
  TF_ImportText(MainWindowServices& services, CustomNames customNames, QWidget* parent);

  // Asks for the file to read; empty when cancelled. Replaceable for tests.
  std::function<QString(QWidget& parent)> AskFileName;

  // Reads `path` as "Rechercher..." does once a file is chosen.
  void ChooseFile(const QString& path);
  // Assigns the field selected in LB_Fields to `column` (a left click on its button).
  void AssignColumn(const QString& column);
  // Clears `column` from the assignment (another button's click).
  void ClearColumn(const QString& column);
  // "&Importer" and "Importer fichier &Vesk".
  void MImportClick();
  void ImportQuex();
  // The assignment per file field position ("-" for none).
  const QStringList& Assignment() const { return assignment_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildControls();
  QWidget* BuildColumnButtons();
  void ChooseDelimiter(QChar delimiter);
  void ShowLine(int position);
  void SplitShownLine();
  void RefreshIndicators();
  void SetIndicator(const QString& column, const QString& text);
  void RunImport(const QStringList& assignment, bool skipFirst);

  MainWindowServices& services_;
  CustomNames customNames_;
  QLineEdit* fileEdit_ = nullptr;
  QLabel* fileLabel_ = nullptr;
  QLineEdit* lineEdit_ = nullptr;
  QSpinBox* upDown_ = nullptr;
  QLabel* lineNumber_ = nullptr;
  QListWidget* fields_ = nullptr;
  QLabel* fieldCount_ = nullptr;
  QAction* addMode_ = nullptr;
  QAction* replaceMode_ = nullptr;
  QMap<QChar, QAction*> delimiterItems_;
  QMap<QString, QAction*> encodingItems_;
  QMap<QString, QPushButton*> columnButtons_;
  QMap<QString, QLabel*> indicators_;

  QString text_;                    // the chosen file, decoded
  QList<TextRecord> records_;       // its records at the current delimiter
  QStringList assignment_;          // per field position: column or "-"
  bool headerRecognised_ = false;   // the first record names the fields
  QChar delimiter_ = u'\t';         // kept for the run, as the mode
};

}  // namespace vesk
