#pragma once
// A window of data-aware controls over a real table: Contacts(ZIndex, LName,
// FName, City, Marked, Title, Comment) in a temporary database, three rows,
// browsed through `source`.

#include <QApplication>
#include <QWidget>

#include "engine/components/DataSource.h"
#include "engine/components/VdbTable.h"
#include "tests/OffscreenApp.h"
#include "tests/engine/components/DatabaseFixture.h"
#include "tests/engine/core/TableFixture.h"

namespace vesk::testing {

class WidgetDatabaseTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    TableDefinition definition;
    definition.data.fields = {MakeField("ZIndex", kTypeInteger, 0, kSubtypeAutoInc), MakeField("LName", kTypeString, 40),
                              MakeField("FName", kTypeString, 40), MakeField("City", kTypeString, 40),
                              MakeField("Marked", kTypeBoolean), MakeField("Title", kTypeString, 20),
                              MakeField("Comment", kTypeBlob, 0, kSubtypeMemo)};
    definition.primary = MakeIndex("", {1}, true);
    table.SetDatabaseName("VESK");
    table.SetTableName("Contacts");
    table.CreateTable(definition);
    table.Open();
    for (const char* name : {"Arnaud", "Martin", "Zola"}) {
      table.Append();
      table.FieldByName("LName").SetAsString(name);
      table.Post();
    }
    table.First();
    window.resize(400, 300);
  }
  void TearDown() override {
    table.Close();
    DatabaseTest::TearDown();
  }
  // Gives `widget` the keyboard focus in the shown window.
  void Focus(QWidget* widget) {
    window.show();
    QApplication::setActiveWindow(&window);
    widget->setFocus();
    QApplication::processEvents();
  }

  const bool appReady_ = (OffscreenApp(), true);  // before any widget member
  TVdbTable table;
  TDataSource source{&table};
  QWidget window;
};

}  // namespace vesk::testing
