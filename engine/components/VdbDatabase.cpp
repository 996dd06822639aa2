/*
 * A session keeps raw pointers to its databases: each database adds itself when built and removes
 * itself when destroyed, so FindDatabase only walks live objects. A database opens its directory
 * lazily through the session's engine, on Open or the first EngineDirectory call, and its name and
 * folder can change only while it is not connected.
 */
#include "engine/components/VdbDatabase.h"

#include <algorithm>

#include "engine/components/DatabaseError.h"
#include "engine/core/TextUtil.h"

namespace vesk {

TVdbSession& TVdbSession::Default() {
  static TVdbSession session(DefaultSession());
  return session;
}

TVdbDatabase* TVdbSession::FindDatabase(const std::string& name) const {
  const std::string wanted = Trim(name);
  for (TVdbDatabase* database : databases_) {
    // An empty or blank name matches no database, not even one whose own name is empty.
    if (!wanted.empty() && EqualsNoCase(database->DatabaseName(), wanted)) return database;
  }
  return nullptr;
}

std::shared_ptr<TDataDirectory> TVdbSession::DirectoryFor(const std::string& databaseName) {
  if (TVdbDatabase* database = FindDatabase(databaseName)) return database->EngineDirectory();
  return engine_->OpenDirectory(databaseName);
}

TVdbDatabase::TVdbDatabase(TVdbSession& session) : session_(session) { session_.databases_.push_back(this); }

TVdbDatabase::~TVdbDatabase() { std::erase(session_.databases_, this); }

void TVdbDatabase::SetDatabaseName(const std::string& name) {
  if (Connected()) throw EDatabaseError("Cannot perform this operation on an open database.");
  databaseName_ = Trim(name);
}

void TVdbDatabase::SetDirectory(const std::string& directory) {
  if (Connected()) throw EDatabaseError("Cannot perform this operation on an open database.");
  directory_ = directory;
  // For example "C:\Data\Sales" is stored as "C:/Data/Sales".
  std::replace(directory_.begin(), directory_.end(), '\\', '/');
}

void TVdbDatabase::Open() {
  if (!engine_) engine_ = session_.Engine().OpenDirectory(directory_);
}

void TVdbDatabase::Close() { engine_.reset(); }

std::shared_ptr<TDataDirectory> TVdbDatabase::EngineDirectory() {
  Open();
  return engine_;
}

}  // namespace vesk
