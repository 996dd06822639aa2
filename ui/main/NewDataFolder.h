#pragma once
// A new data folder made from the open one: its address, country, category,
// civility-title and request tables copied with the engine's table copy,
// then, for a fresh start, every copy but the country list emptied.

#include <QString>

namespace vesk {

class TDatMod;

enum class NewDataFolderMode { EmptyTables = 0, CopyOfCurrent = 1 };

// Copies the open tables of `data` into `folder` under the names the open
// ones carry (the lookup tables with the current language letter, the address
// table as GAddress.DAT with its custom columns). Raises the engine's error
// when a copy or an emptying fails; the tables already made stay.
void MakeDataFolder(TDatMod& data, const QString& folder, NewDataFolderMode mode);

}  // namespace vesk
