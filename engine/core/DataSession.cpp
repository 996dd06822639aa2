/*
 * Holds a session's settings, its table passwords together with the keys derived from them, and
 * the data directories opened through it. Directories are shared by normalized path through weak
 * pointers, and each directory leaves the list when destroyed. UnlockTable turns a table's key
 * block into a cipher. It first reuses keys already derived, then tries passwords and asks
 * OnPassword for more. RemovePassword and RemoveAllPasswords drop the derived keys along with
 * their passwords.
 */
#include "engine/core/DataSession.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/core/DataDirectory.h"
#include "engine/core/TextUtil.h"
#include "engine/files/EngineError.h"
#include "engine/files/TableCipher.h"

namespace vesk {

TDataSession::TDataSession(std::string name) : name_(std::move(name)) {
  std::error_code ec;
  // The error code absorbs a failure, so construction does not throw; privateDir is then empty.
  settings_.privateDir = std::filesystem::current_path(ec).string();
}

TDataSession::~TDataSession() = default;

void TDataSession::AddPassword(const std::string& password) {
  if (password.empty() || HasPassword(password)) return;
  passwords_.push_back(password);
}

void TDataSession::RemovePassword(const std::string& password) {
  std::erase(passwords_, password);
  // Keys derived from this password go with it, so tables keyed by it need a listed password
  // again.
  std::erase_if(unlocked_, [&](const UnlockedKeys& known) { return known.password == password; });
}

void TDataSession::RemoveAllPasswords() {
  passwords_.clear();
  unlocked_.clear();
}

bool TDataSession::HasPassword(const std::string& password) const {
  return std::find(passwords_.begin(), passwords_.end(), password) != passwords_.end();
}

std::shared_ptr<TableCipher> TDataSession::UnlockTable(const std::string& table, const KeyBlock& keys) {
  for (const UnlockedKeys& known : unlocked_) {
    // A key block already unlocked reuses its stored keys with no derivation; each caller still
    // gets a cipher of its own.
    if (known.block == keys) return std::make_shared<TableCipher>(*known.keys);
  }
  // Each try costs a key derivation: a password refused once is not tried again.
  std::set<std::string> tried;
  for (;;) {
    // A copy: nothing stops a handler from changing the list while we walk it.
    const std::vector<std::string> candidates = passwords_;
    for (const std::string& password : candidates) {
      // A password tried in an earlier pass is skipped: with A and B refused and C added by the
      // handler, only C is derived next.
      if (!tried.insert(password).second) continue;
      auto derived = std::make_shared<DerivedKeys>();
      if (!DeriveKeys(password, keys, *derived)) continue;
      unlocked_.push_back({keys, password, derived});
      return std::make_shared<TableCipher>(*derived);
    }
    // A true answer starts another pass over the list as it now stands; a missing handler or a
    // false answer ends the loop with an error.
    if (!OnPassword || !OnPassword(*this, table)) ThrowTableError(VDB_NOTSUFFTABLERIGHTS, table);
  }
}

std::string TDataSession::PasswordOf(const KeyBlock& keys) const {
  for (const UnlockedKeys& known : unlocked_) {
    if (known.block == keys) return known.password;
  }
  return {};
}

std::shared_ptr<TDataDirectory> TDataSession::OpenDirectory(const std::string& path) {
  const std::string wanted = NormalizeDirectory(path, settings_.privateDir);
  for (auto& weak : directories_) {
    if (auto directory = weak.lock(); directory && EqualsNoCase(directory->Path(), wanted)) return directory;
  }
  auto directory = std::make_shared<TDataDirectory>(shared_from_this(), wanted);
  // Entries of directories already destroyed are pruned before the new one is listed.
  std::erase_if(directories_, [](auto& weak) { return weak.expired(); });
  directories_.push_back(directory);
  return directory;
}

void TDataSession::ForgetDirectory(const TDataDirectory* directory) {
  std::erase_if(directories_, [&](auto& weak) {
    auto locked = weak.lock();
    return !locked || locked.get() == directory;
  });
}

std::shared_ptr<TDataSession> DefaultSession() {
  // Made on the first call only; the static holds a reference, so this session lives until the
  // process exits.
  static std::shared_ptr<TDataSession> session = std::make_shared<TDataSession>("Default");
  return session;
}

}  // namespace vesk
