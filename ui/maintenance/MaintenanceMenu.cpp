/*
 * Builds the Entretien menu and runs each of its commands through Run. Run wraps a TableUpkeep
 * call in a window-modal progress dialog and a wait cursor, and catches the engine's exceptions.
 * If the work left the main query closed, Run rebuilds it and returns to the record whose ZIndex
 * was current before; any failure is shown after that. Verify and repair open the repair window's
 * report whether or not the run succeeded, while optimise shows its message only on success.
 */
#include "ui/maintenance/MaintenanceMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <algorithm>
#include <exception>

#include "data/TableUpkeep.h"
#include "ui/main/MainWindowServices.h"
#include "ui/maintenance/TF_Repair.h"
#include "ui/widgets/Tag.h"

namespace vesk {

namespace {

// "La table des adresses est optimisée."
constexpr int kMsgOptimized = 148;

struct RepairItem {
  const char* objectName;
  const char* caption;
};
// Tags 1 to 8, the numbers of the tables.
constexpr RepairItem kRepairItems[] = {
    {"RepAdr", "&Adresses"},     {"RepCat", "&Catégories"},  {"RepPays", "&Pays"},
    {"RepTitres", "C&ivilités"}, {"RepReq", "&Requêtes"},    {"RepLabs", "&Etiquettes"},
    {"RepEnv", "En&veloppes"},   {"RepPrint", "Im&pression"},
};

QAction* AddItem(QMenu& menu, const char* objectName, const char* caption) {
  QAction* item = menu.addAction(QString::fromUtf8(caption));
  item->setObjectName(QString::fromLatin1(objectName));
  return item;
}

}  // namespace

MaintenanceMenu::MaintenanceMenu(MainWindowServices& services, TF_Repair& repairWindow, QMenuBar& menuBar,
                                 QAction* before, QObject* parent)
    : QObject(parent), services_(services), repairWindow_(repairWindow) {
  auto* menu = new QMenu(QStringLiteral("&Entretien"), &menuBar);
  menu->setObjectName(QStringLiteral("MEntretien"));
  menuBar.insertMenu(before, menu);
  connect(AddItem(*menu, "MOptimize", "&Optimiser la table Adresses"), &QAction::triggered, this,
          &MaintenanceMenu::Optimize);
  QMenu* verify = menu->addMenu(QString::fromUtf8("&Vérifier les tables"));
  verify->setObjectName(QStringLiteral("MCheck"));
  connect(AddItem(*verify, "MCheckAdr", "Adresses"), &QAction::triggered, this, [this] { Verify(true); });
  connect(AddItem(*verify, "MCheckOther", "Autres"), &QAction::triggered, this, [this] { Verify(false); });
  QMenu* repair = menu->addMenu(QString::fromUtf8("&Réparer les tables"));
  repair->setObjectName(QStringLiteral("MRepair"));
  // Tags start at 1 and follow kRepairItems, so "Adresses" passes 1 and "Impression" 8 to
  // TableUpkeep::Repair. Each lambda captures its own copy of tag.
  int tag = 1;
  for (const RepairItem& item : kRepairItems) {
    QAction* action = AddItem(*repair, item.objectName, item.caption);
    SetTag(action, tag);
    connect(action, &QAction::triggered, this, [this, tag] { Repair(tag); });
    ++tag;
  }
  menu->addSeparator();
  rebuildIndexes_ = AddItem(*menu, "MBuildIndex", "Reconstruire l'index");
  // Only checkable; Repair reads its state at the moment a repair starts.
  rebuildIndexes_->setCheckable(true);
}

bool MaintenanceMenu::RebuildIndexes() const { return rebuildIndexes_->isChecked(); }

bool MaintenanceMenu::Run(const std::function<void(TableUpkeep&)>& work) {
  QProgressDialog progress(&services_.Window());
  progress.setObjectName(QStringLiteral("MaintenanceProgress"));
  progress.setWindowTitle(services_.Window().windowTitle());
  progress.setWindowModality(Qt::WindowModal);
  // The engine's runs cannot be stopped half-way.
  progress.setCancelButton(nullptr);
  progress.setRange(0, 100);
  // The dialog appears only when a run lasts longer than 300 ms.
  progress.setMinimumDuration(300);
  TableUpkeep upkeep(services_.DataModule());
  upkeep.OnProgress = [&progress](const std::string& step, int percent) {
    progress.setLabelText(QString::fromStdString(step));
    // Kept below 100 because reaching the maximum would close the dialog while the run is still
    // going; reset() closes it afterwards.
    progress.setValue(std::clamp(percent, 0, 99));
  };
  TVdbQuery& query = services_.DataModule().Query;
  // ZIndex of the current row, or 0 when the query is closed or empty, remembered so the list can
  // return to it.
  const int64_t current = query.Active() && !query.IsEmpty() ? query.FieldByName("ZIndex").AsInteger() : 0;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString failure;
  try {
    work(upkeep);
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  }
  QApplication::restoreOverrideCursor();
  progress.reset();
  // The list comes back on its record whatever happened.
  if (!query.Active()) {
    services_.RebuildQuery();
    if (current > 0 && query.Active()) {
      services_.ShowingErrors([&] { (void)query.Locate("ZIndex", {FieldValue(current)}); });
    }
  }
  if (!failure.isEmpty()) services_.ShowError(failure);
  return failure.isEmpty();
}

void MaintenanceMenu::Optimize() {
  if (Run([](TableUpkeep& upkeep) { upkeep.OptimizeAddresses(); })) {
    services_.ShowMessage(services_.Message(kMsgOptimized), TUserDlg::Buttons::Ok, TUserDlg::icInformation);
  }
}

void MaintenanceMenu::Verify(bool addresses) {
  Run([addresses](TableUpkeep& upkeep) { addresses ? upkeep.VerifyAddresses() : upkeep.VerifyOthers(); });
  repairWindow_.ShowReport();
}

void MaintenanceMenu::Repair(int tag) {
  const bool rebuild = RebuildIndexes();
  Run([tag, rebuild](TableUpkeep& upkeep) { upkeep.Repair(tag, rebuild); });
  repairWindow_.ShowReport();
}

}  // namespace vesk
