/*
 * Wires the main window's text export and import actions to their windows; an export item with tag
 * 0 narrows the list to the current record for the export and puts the filter back afterwards.
 */
#include "ui/main/ExchangeMenu.h"

#include <QAction>

#include "ui/exchange/TF_Excel.h"
#include "ui/exchange/TF_ImportText.h"
#include "ui/main/FilterMenu.h"
#include "ui/main/MainForm.h"
#include "ui/widgets/Tag.h"

namespace vesk {

void ConnectExchangeMenu(TMainForm& form, TF_Excel& exportWindow, TF_ImportText& importWindow) {
  const auto MExportExcelClick = [&form, &exportWindow](QObject* sender) {
    const bool currentOnly = Tag(sender) == 0;
    // With tag 0 and no current record to narrow to, the export window is not shown at all.
    if (currentOnly && !form.Filters().CurrentRecordOnly()) return;
    exportWindow.exec();
    if (currentOnly) form.Filters().RestoreAfterCurrentRecord();
  };
  const MainFormControls& controls = form.Controls();
  for (QAction* item : {controls.exportTextAction, controls.popExportText})
    QObject::connect(item, &QAction::triggered, &form, [item, MExportExcelClick] { MExportExcelClick(item); });
  QObject::connect(controls.importTextAction, &QAction::triggered, &form, [&importWindow] { importWindow.exec(); });
}

}  // namespace vesk
