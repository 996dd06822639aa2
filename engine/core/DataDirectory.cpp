/*
 * Keeps the tables open in one data directory and makes and removes their files. OpenTable hands
 * every caller the same TDataTable for a name while it lives. It tracks them by weak pointers, and
 * each table drops itself through ForgetTable when it closes. The directory in turn leaves its
 * session's list when destroyed. CreateTable checks all definitions before any file exists, then
 * makes the files through NewTableFiles, which removes them again unless the whole creation
 * finished.
 */
#include "engine/core/DataDirectory.h"

#include <algorithm>

#include "engine/core/DataSession.h"
#include "engine/core/DataTable.h"
#include "engine/core/TableSwap.h"
#include "engine/core/TextUtil.h"
#include "engine/files/BlobFile.h"
#include "engine/files/EngineError.h"

namespace vesk {
namespace {

// The files of a table being created: closed when the creation ends, and
// removed as well unless it completed (Keep).
class NewTableFiles {
 public:
  explicit NewTableFiles(bool inMemory) : inMemory_(inMemory) {}
  // Each registered file is closed whether or not Keep was called; only the removal depends on it.
  ~NewTableFiles() {
    FileList& files = FileList::Instance();
    for (auto& [path, file] : created_) {
      files.Close(file);
      if (kept_) continue;
      try {
        files.Remove(path, inMemory_);
      } catch (const EVdbEngineError&) {
        // The error that stopped the creation is the one to report.
      }
    }
  }
  NewTableFiles(const NewTableFiles&) = delete;
  NewTableFiles& operator=(const NewTableFiles&) = delete;

  OsFile& Add(const std::string& path, std::shared_ptr<OsFile> file) {
    created_.emplace_back(path, std::move(file));
    return *created_.back().second;
  }
  void Keep() { kept_ = true; }

 private:
  bool inMemory_;
  bool kept_ = false;
  std::vector<std::pair<std::string, std::shared_ptr<OsFile>>> created_;
};

}  // namespace

TDataDirectory::TDataDirectory(std::shared_ptr<TDataSession> session, std::string path)
    : session_(std::move(session)), path_(std::move(path)), inMemory_(IsMemoryDirectory(path_)) {}

TDataDirectory::~TDataDirectory() { session_->ForgetDirectory(this); }

std::string TDataDirectory::FilePath(const std::string& name, const std::string& extension) {
  const std::string bare = BareTableName(name);
  // In-memory tables skip both the directory and the case lookup: the bare name plus extension is
  // the whole path.
  if (inMemory_) return bare + extension;
  std::string found = FindFileNoCase(path_, bare + extension);
  // On disk an existing file under any case of the name wins; otherwise the new file goes directly
  // under path_, e.g. <path_>/Orders.IDX.
  return found.empty() ? path_ + "/" + bare + extension : found;
}

std::shared_ptr<TDataTable> TDataDirectory::OpenTable(const std::string& name, bool exclusive, bool readOnly) {
  const std::string bare = BareTableName(name);
  for (auto& weak : tables_) {
    auto table = weak.lock();
    // A live table of the same name, compared without case, is shared; exclusivity on either side
    // refuses the open at once instead of waiting.
    if (!table || !EqualsNoCase(table->Name(), bare)) continue;
    if (table->Exclusive() || exclusive) ThrowTableError(VDB_OSEACCES, bare);
    return table;
  }
  // Runs before the new TDataTable opens any file, so the table sees the files as RecoverTableSwap
  // leaves them.
  RecoverTableSwap(*this, bare);
  auto table = std::make_shared<TDataTable>(shared_from_this(), bare, exclusive, readOnly);
  // Entries of tables already closed are pruned here, so the list does not grow with every open.
  std::erase_if(tables_, [](auto& weak) { return weak.expired(); });
  tables_.push_back(table);
  return table;
}

void TDataDirectory::ForgetTable(const TDataTable* table) {
  // Removes this table and any expired entries; the table's destructor calls it.
  std::erase_if(tables_, [&](auto& weak) {
    auto locked = weak.lock();
    return !locked || locked.get() == table;
  });
}

bool TDataDirectory::TableExists(const std::string& name) {
  return FileList::Instance().Exists(FilePath(name, ".DAT"), inMemory_);
}

void TDataDirectory::CreateTable(const std::string& name, TableDefinition definition, IfExists ifExists) {
  const std::string bare = BareTableName(name);
  LayoutFields(definition.data, bare);
  const auto& fields = definition.data.fields;
  if (definition.primary) PrepareIndexDefinition(*definition.primary, true, fields, bare);
  // Every check runs before the first file is made, so a refused definition leaves the directory
  // untouched.
  if (definition.secondaries.size() > static_cast<size_t>(kMaxSecondaryIndexes)) {
    ThrowTableError(VDB_INDEXLIMIT, bare);
  }
  for (size_t i = 0; i < definition.secondaries.size(); ++i) {
    PrepareIndexDefinition(definition.secondaries[i], false, fields, bare);
    // Each name is compared, without case, only with the earlier ones, so a duplicate is reported
    // at its second occurrence.
    for (size_t j = 0; j < i; ++j) {
      if (EqualsNoCase(definition.secondaries[j].name, definition.secondaries[i].name)) {
        ThrowIndexError(VDB_INDEXEXISTS, bare, definition.secondaries[i].name);
      }
    }
  }
  // Any other IfExists value is passed on to FileList::Create below, which decides for each file.
  if (ifExists == IfExists::Refuse && TableExists(bare)) ThrowTableError(VDB_TABLEEXISTS, bare);

  const bool hasBlobs = std::any_of(fields.begin(), fields.end(), [](auto& f) { return f.IsBlob(); });
  FileList& files = FileList::Instance();
  NewTableFiles created(inMemory_);
  // Each file is registered with created as soon as it exists, so a failure in a later step
  // removes the earlier files too.
  auto make = [&](const std::string& extension) -> OsFile& {
    const std::string path = FilePath(bare, extension);
    return created.Add(path, files.Create(path, OpenMode::Exclusive, inMemory_, ifExists));
  };
  // The data file comes first because the cipher it returns also goes to the index and BLOB files.
  const auto cipher = DataFile::Create(make(".DAT"), definition.data);
  IndexFile::Create(make(".IDX"), definition.primary, definition.secondaries, definition.textIndexFields, cipher);
  if (hasBlobs) {
    BlobFile::Create(make(".BLB"), cipher);
  } else {
    // Without BLOB fields no .BLB is made, and a .BLB already under this name is removed so the
    // files match the new definition.
    std::string stale = FilePath(bare, ".BLB");
    if (files.Exists(stale, inMemory_)) files.Remove(stale, inMemory_);
  }
  // Reached only once every file was made; the files are then closed but stay on disk.
  created.Keep();
}

void TDataDirectory::DeleteTable(const std::string& name) {
  FileList& files = FileList::Instance();
  // Only files that exist are removed, so a table without a .BLB deletes cleanly.
  for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
    std::string path = FilePath(name, extension);
    if (files.Exists(path, inMemory_)) files.Remove(path, inMemory_);
  }
}

}  // namespace vesk
