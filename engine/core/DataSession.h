#pragma once
// The engine's session: settings shared by every table opened through it,
// the table password list and the open data directories. The program uses
// one session ("Default") on its user-interface thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/KeyDerivation.h"

namespace vesk {

class TDataDirectory;
class TableCipher;

enum class LockProtocol { Pessimistic, Optimistic };

struct SessionSettings {
  int lockRetryCount = 15;   // retries of a record or table lock before failing
  int lockWaitTime = 100;    // milliseconds between those retries
  LockProtocol lockProtocol = LockProtocol::Pessimistic;
  bool forceBufferFlush = false;       // flush the system's buffers after every write
  bool strictChangeDetection = false;  // take the read lock for every read
  int progressSteps = 20;
  std::string privateDir;  // temporary tables; the current directory at start
  uint32_t maxTableDataBufferSize = 16384;
  uint32_t maxTableDataBufferCount = 8192;
  uint32_t maxTableIndexBufferSize = 16384;  // kept, not consulted
  uint32_t maxTableBlobBufferSize = 32768;
  uint32_t maxTableBlobBufferCount = 8192;
  bool keepConnections = true;
};

class TDataSession : public std::enable_shared_from_this<TDataSession> {
 public:
  explicit TDataSession(std::string name);
  ~TDataSession();

  const std::string& Name() const { return name_; }
  SessionSettings& Settings() { return settings_; }
  const SessionSettings& Settings() const { return settings_; }

  // Table passwords: an empty password is never added, duplicates are ignored.
  // Removing a password also forgets the keys derived from it.
  void AddPassword(const std::string& password);
  void RemovePassword(const std::string& password);
  void RemoveAllPasswords();
  bool HasPassword(const std::string& password) const;
  const std::vector<std::string>& Passwords() const { return passwords_; }
  // Called when an encrypted table needs a password it does not have; returns
  // false when the user cancels. May add passwords to the session.
  std::function<bool(TDataSession&, const std::string& table)> OnPassword;
  // The cipher of the encrypted table `table` with key block `keys`: tries
  // each listed password (compared exactly), and after each OnPassword answer
  // the ones added since; no handler, or a cancel, raises 10498. Keys once
  // derived are kept while their password is listed, so reopening a table
  // costs no new derivation.
  std::shared_ptr<TableCipher> UnlockTable(const std::string& table, const KeyBlock& keys);
  // The listed password that unlocked tables with key block `keys`; empty
  // when none did. Copies of an encrypted table are encrypted with it.
  std::string PasswordOf(const KeyBlock& keys) const;

  // The directory object for `path` (trimmed, compared without regard to
  // case), shared with a use count; "Memory" as `path` selects in-memory tables.
  std::shared_ptr<TDataDirectory> OpenDirectory(const std::string& path);

 private:
  friend class TDataDirectory;
  void ForgetDirectory(const TDataDirectory* directory);

  std::string name_;
  SessionSettings settings_;
  std::vector<std::string> passwords_;
  struct UnlockedKeys {
    KeyBlock block;
    std::string password;
    std::shared_ptr<const DerivedKeys> keys;
  };
  std::vector<UnlockedKeys> unlocked_;
  std::vector<std::weak_ptr<TDataDirectory>> directories_;
};

// The process's default session, named "Default", created on first use.
std::shared_ptr<TDataSession> DefaultSession();

}  // namespace vesk
