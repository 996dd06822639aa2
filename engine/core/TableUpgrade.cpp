/*
 * Reports whether a table needs converting, without converting it: it finishes any interrupted
 * swap, reads the data file's header under an exclusive open, then logs for the current or a newer
 * version and raises VDB_OLDVERSION for an older one.
 */
#include "engine/core/TableUpgrade.h"

#include "engine/core/DataDirectory.h"
#include "engine/core/TableSwap.h"
#include "engine/core/TextUtil.h"
#include "engine/files/DataFileFormat.h"
#include "engine/files/EngineError.h"

namespace vesk {

void UpgradeTable(const std::shared_ptr<TDataDirectory>& directory, const std::string& table,
                  const MaintenanceEvents& events) {
  const std::string name = BareTableName(table);
  // Finishing a killed swap first means the header read belongs to the table's settled files.
  RecoverTableSwap(*directory, name);
  FileList& files = FileList::Instance();
  auto file = files.Open(directory->FilePath(name, ".DAT"), OpenMode::Exclusive, true, directory->InMemory());
  DataHeader header;
  try {
    header = DataFile::PeekHeader(*file);
  } catch (...) {
    files.Close(file);
    throw;
  }
  files.Close(file);
  if (header.version == kDataFormatVersion) {
    Log(events, name + " is already at the highest table version of " + VersionText(kDataFormatVersion) +
                    ", upgrade aborted");
  } else if (header.version > kDataFormatVersion) {
    Log(events, name + " is already at a higher table version then the current engine version");
  } else {
    ThrowTableError(VDB_OLDVERSION, name);
  }
}

}  // namespace vesk
