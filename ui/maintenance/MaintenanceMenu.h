#pragma once
// The "&Entretien" menu: optimise the address table, verify the address
// table or the others, repair one table (with its indexes rebuilt when
// "Reconstruire l'index" is checked). Each run shows a progress bar on the
// engine's steps and rebuilds the main query afterwards, also after an
// error, which is shown. Verify and repair end in the repair window;
// optimising ends with message 148.

#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace vesk {

class MainWindowServices;
class TableUpkeep;
class TF_Repair;

class MaintenanceMenu : public QObject {
  Q_OBJECT
 public:
  // Adds the menu to `menuBar` before `before` (at the end when null).
  MaintenanceMenu(MainWindowServices& services, TF_Repair& repairWindow, QMenuBar& menuBar, QAction* before,
                  QObject* parent = nullptr);

  [[nodiscard]] bool RebuildIndexes() const;

 private:
  // Runs `work` with a progress bar, then rebuilds the main query; an error
  // is shown. True when `work` finished.
  bool Run(const std::function<void(TableUpkeep&)>& work);
  void Optimize();
  void Verify(bool addresses);
  void Repair(int tag);

  MainWindowServices& services_;
  TF_Repair& repairWindow_;
  QAction* rebuildIndexes_ = nullptr;
};

}  // namespace vesk
