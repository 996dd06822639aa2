#pragma once
// One data directory of a session: the tables open in it and the creation of
// new tables. Table files are found without regard to case and created as
// <name>.DAT, <name>.IDX and <name>.BLB.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/files/DataFile.h"
#include "engine/files/IndexFile.h"

namespace vesk {

class TDataSession;
class TDataTable;

// Everything a new table is made of.
struct TableDefinition {
  DataFileParams data;  // also carries encryption: data.encrypted and data.password
  std::optional<IndexDefinition> primary;
  std::vector<IndexDefinition> secondaries;
  std::vector<uint16_t> textIndexFields;
};

class TDataDirectory : public std::enable_shared_from_this<TDataDirectory> {
 public:
  TDataDirectory(std::shared_ptr<TDataSession> session, std::string path);
  ~TDataDirectory();

  const std::string& Path() const { return path_; }
  bool InMemory() const { return inMemory_; }
  TDataSession& Session() { return *session_; }

  // Opens a table, sharing the TDataTable with the other cursors of this
  // directory. 11013 when it or the request is exclusive; 11010 when missing.
  std::shared_ptr<TDataTable> OpenTable(const std::string& name, bool exclusive, bool readOnly);

  // Checks every definition and creates the table's files (13060 when it
  // exists and `ifExists` refuses). Validation errors leave no file behind.
  void CreateTable(const std::string& name, TableDefinition definition, IfExists ifExists);
  // Removes the table's files (9220 when a file is open).
  void DeleteTable(const std::string& name);
  bool TableExists(const std::string& name);

  // The path of one of a table's files: the existing file found without
  // regard to case, or <directory>/<name><extension> for a new one.
  std::string FilePath(const std::string& name, const std::string& extension);

 private:
  friend class TDataTable;
  void ForgetTable(const TDataTable* table);

  std::shared_ptr<TDataSession> session_;
  std::string path_;
  bool inMemory_;
  std::vector<std::weak_ptr<TDataTable>> tables_;
};

}  // namespace vesk
