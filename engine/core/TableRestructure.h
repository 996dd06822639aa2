#pragma once
// Changing a table's fields, indexes or settings while keeping its records.
// Every argument is checked before the table is touched. Index-only changes
// are made in place; everything else goes through a temporary table, filled
// record by record with conversion, that replaces the old one at the end.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/TableMaintenance.h"
#include "engine/files/FieldTypes.h"
#include "engine/files/IndexFile.h"
#include "engine/files/TextIndex.h"

namespace vesk {

class TDataDirectory;

// One field of the new structure: `sourceFieldNo` names the existing field
// whose values it takes (0 for a new, empty field).
struct RestructureField {
  uint16_t sourceFieldNo = 0;
  FieldDefinition definition;
};

struct RestructureRequest {
  std::vector<RestructureField> fields;
  std::optional<IndexDefinition> primary;
  std::vector<IndexDefinition> secondaries;  // field numbers refer to the new fields
  uint16_t languageId = 0;
  uint16_t sortId = 0;
  uint16_t userMajorVersion = 0;
  uint16_t userMinorVersion = 0;
  bool encrypted = false;
  std::string password;
  std::string description;
  uint32_t blobBlockSize = 512;
  int64_t lastAutoInc = -1;  // -1 keeps the table's counter
  bool noBackup = false;
  // Absent: the table's text index stays as it is.
  std::optional<std::vector<uint16_t>> textIndexFields;
  std::optional<TextIndexParameters> textParameters;
};

enum class DataLossCause { Unknown, KeyViolation, ValidityCheckFail, FieldDeletion, FieldConversion };

// Told about each record the new structure cannot take (the record is left
// out). Clearing `continueRestructure` stops the restructure with the table
// unchanged; setting `stopAsking` silences later calls.
using DataLostHandler =
    std::function<void(DataLossCause cause, const std::string& context, bool& continueRestructure, bool& stopAsking)>;

// The table must be closed; it is opened exclusively (11013 otherwise).
// Raises 10015, 15878, 9492, 9498 and the field and index definition errors
// before anything changes. Returns false when the handler stopped it.
bool RestructureTable(const std::shared_ptr<TDataDirectory>& directory, const std::string& table,
                      const RestructureRequest& request, const MaintenanceEvents& events,
                      const DataLostHandler& onDataLost);

}  // namespace vesk
