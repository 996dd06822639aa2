#pragma once
// What the program sets up before its message loop: the installation on a
// first start, then the main window and the data module in their order.

#include <QString>
#include <memory>

#include "data/DatMod.h"
#include "ui/main/MainForm.h"

namespace vesk {

// Lays down the installation when the settings of `programFolder` (ending
// with '/') name no data folder yet, as on a first start into an empty
// folder: the program's tables, the language files and the data folder
// "Data" registered as the alias "Vesk". Returns whether it installed.
bool InstallWhenNeeded(const QString& programFolder);

// The main window, then every other window and the data module in their
// start-up order. The window is created first, so it reads its settings
// before the data module exists; it is freed first, so its controls let go
// of the data module's sources before they go. The other windows belong to
// the main window.
class Program {
 public:
  // Raises std::runtime_error when the saved language has no message file.
  Program(const QString& programFolder, const QString& aliasName);
  ~Program();

  TMainForm& MainForm() { return *mainForm_; }
  TDatMod& DatMod() { return *datMod_; }

 private:
  std::unique_ptr<TDatMod> datMod_;
  std::unique_ptr<TMainForm> mainForm_;
};

}  // namespace vesk
