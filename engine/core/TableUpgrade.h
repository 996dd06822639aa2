#pragma once
// Conversion of tables written in older format versions. This engine reads
// and writes version 5 only: a table at version 5 or newer is left as it is
// with a log line, an older one is refused with 12035.

#include <memory>
#include <string>

#include "engine/core/TableMaintenance.h"

namespace vesk {

class TDataDirectory;

void UpgradeTable(const std::shared_ptr<TDataDirectory>& directory, const std::string& table,
                  const MaintenanceEvents& events);

}  // namespace vesk
