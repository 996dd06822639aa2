#pragma once
// TF_Excel: the text export window. The user picks fields (ListBox1 to
// ListBox2, in output order), the delimiter and the line-break text, then
// writes the main window's current view to a file, to the spreadsheet
// program, or in the program's own exchange layout. The export itself is
// TextExport's; the window only gathers the choices.

#include <QDialog>
#include <QString>
#include <array>
#include <functional>

#include "data/TextExport.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vesk {

class MainWindowServices;
class TRadioGroup;

class TF_Excel : public QDialog {
  Q_OBJECT

 public:
  // The display names of the open data folder's custom fields.
  using CustomNames = std::function<std::array<QString, 4>()>;
  TF_Excel(MainWindowServices& services, CustomNames customNames, QWidget* parent);

  // Asks where to write; empty when cancelled. Replaceable for tests.
  std::function<QString(QWidget& parent)> AskFileName;
  // Starts the spreadsheet program on a file. Replaceable for tests.
  std::function<void(const QString& program, const QString& file)> StartSpreadsheet;

  // The button handlers.
  void B_AddClick();
  void B_RemoveClick();
  void B_NoneClick();
  void B_AllClick();
  void B_VisibleClick();
  void SB_UpClick();
  void SB_DownClick();
  void B_SaveClick();
  void B_ExportClick();
  void B_ExportQuexClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void DelimiterClick(int index);
  // The columns and labels of ListBox2 with the window's settings.
  TextExportOptions ChosenOptions() const;
  // Writes the main query to `path`; false (after telling why) when it did not.
  bool Export(const TextExportOptions& options, const QString& path);
  void MoveFocused(int step);

  MainWindowServices& services_;
  CustomNames customNames_;
  QListWidget* listBox1_ = nullptr;
  QListWidget* listBox2_ = nullptr;
  TRadioGroup* delimiterGroup_ = nullptr;
  QCheckBox* replaceCR_ = nullptr;
  QLineEdit* replaceText_ = nullptr;
  QCheckBox* fieldNames_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QChar delimiter_ = u'\t';
};

}  // namespace vesk
