#pragma once
// TF_Repair, the window "Réparation des tables": the repair report of the
// run in a read-only memo, "&Sauvegarder le rapport" writing it to
// RepairLog.txt in the program folder, and "&Fermer".

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

namespace vesk {

class MainWindowServices;

class TF_Repair : public QDialog {
  Q_OBJECT
 public:
  explicit TF_Repair(MainWindowServices& services, QWidget* parent = nullptr);

  // The report file of the program folder.
  static constexpr const char* kReportFileName = "RepairLog.txt";

  // Shows the data module's report as it is now, modally.
  void ShowReport();

 private:
  // Writes the report as shown (without what the memo added since) and, once
  // written, adds message 71 to the memo.
  void SaveReport();

  MainWindowServices& services_;
  QPlainTextEdit* memo_;
  QStringList shown_;
};

}  // namespace vesk
