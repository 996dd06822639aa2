#include "ui/main/NewDataFolder.h"

#include <string>

#include "data/DatMod.h"

namespace vesk {

void MakeDataFolder(TDatMod& data, const QString& folder, NewDataFolderMode mode) {
  const std::string target = folder.toStdString();
  // The lookup tables are named after the current language letter (GCatsF.DAT, ...).
  const std::string categories = data.CategoryTable.TableName();
  const std::string titles = data.TitleTable.TableName();
  data.AddressTable.CopyTable(target, "GAddress.DAT");
  data.CountryTable.CopyTable(target, data.CountryTable.TableName());
  data.CategoryTable.CopyTable(target, categories);
  data.TitleTable.CopyTable(target, titles);
  data.RequestTable.CopyTable(target, "GRequest.DAT");
  if (mode != NewDataFolderMode::EmptyTables) return;
  // The country list is kept: a new address book still needs it.
  for (const std::string& name : {std::string("GAddress.DAT"), categories, titles, std::string("GRequest.DAT")}) {
    TVdbTable table;
    table.SetDatabaseName(target);
    table.SetTableName(name);
    table.EmptyTable();
  }
}

}  // namespace vesk
