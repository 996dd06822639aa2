#pragma once
// The component layer's session and database objects: what the data module
// and the windows hold. A database names a data directory (or "Memory") under
// a database name that tables and queries refer to.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/DataDirectory.h"
#include "engine/core/DataSession.h"

namespace vesk {

class TVdbDatabase;

// A named session; the program uses the default one, "Default".
class TVdbSession {
 public:
  static TVdbSession& Default();
  explicit TVdbSession(std::shared_ptr<TDataSession> engine) : engine_(std::move(engine)) {}

  TDataSession& Engine() { return *engine_; }
  SessionSettings& Settings() { return engine_->Settings(); }
  const std::string& SessionName() const { return engine_->Name(); }
  void AddPassword(const std::string& password) { engine_->AddPassword(password); }
  void RemovePassword(const std::string& password) { engine_->RemovePassword(password); }
  void RemoveAllPasswords() { engine_->RemoveAllPasswords(); }

  // The open database named `name` (without regard to case), or nullptr.
  TVdbDatabase* FindDatabase(const std::string& name) const;
  // The directory a table's DatabaseName leads to: a database of this session
  // with that name (connected on the way), else the text taken as a folder
  // path ("Memory" selects in-memory tables).
  std::shared_ptr<TDataDirectory> DirectoryFor(const std::string& databaseName);

 private:
  friend class TVdbDatabase;
  std::shared_ptr<TDataSession> engine_;
  std::vector<TVdbDatabase*> databases_;
};

class TVdbDatabase {
 public:
  explicit TVdbDatabase(TVdbSession& session = TVdbSession::Default());
  ~TVdbDatabase();
  TVdbDatabase(const TVdbDatabase&) = delete;
  TVdbDatabase& operator=(const TVdbDatabase&) = delete;

  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& name);
  // The data folder; a backslash is read as a folder separator.
  const std::string& Directory() const { return directory_; }
  void SetDirectory(const std::string& directory);
  bool KeepConnection = true;

  // Opening does not check that the folder exists; the first table open does.
  void Open();
  void Close();
  bool Connected() const { return engine_ != nullptr; }
  void SetConnected(bool connected) { connected ? Open() : Close(); }
  TVdbSession& Session() { return session_; }
  std::shared_ptr<TDataDirectory> EngineDirectory();

 private:
  TVdbSession& session_;
  std::string databaseName_;
  std::string directory_;
  std::shared_ptr<TDataDirectory> engine_;
};

}  // namespace vesk
