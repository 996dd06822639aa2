#pragma once
// The list of known data folders ("aliases") the main window holds for the
// whole run: each entry is the alias name, ';' and the folder, in the order
// of the settings file's [Alias1] ... [Alias<nbalias>] sections. Names need
// not be unique: every lookup takes the first entry with the name.
//
// The list lives in MainWindowSettings::aliases; these functions read and
// change it and write it back to the settings file.

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace vesk {

class IniFile;

// Whether custom fields 1 to 4 exist in an alias's data folder ([Alias<n>] Cust<i>).
using CustomFieldSwitches = std::array<bool, 4>;

// The name of the first start's alias, registered when no alias exists.
inline constexpr const char* kFirstAliasName = "Vesk";

// The parts of one entry: the text before the first ';' and the folder after
// it (a stored backslash read as '/').
[[nodiscard]] QString AliasName(const QString& entry);
[[nodiscard]] QString AliasFolder(const QString& entry);
[[nodiscard]] QString MakeAliasEntry(const QString& name, const QString& folder);
[[nodiscard]] QStringList AliasNames(const QStringList& aliases);

// 1-based position of the first entry named exactly `name`, 0 when none.
[[nodiscard]] int FindAlias(const QStringList& aliases, const QString& name);
// Folder of the first entry named exactly `name`; empty when none.
[[nodiscard]] QString AliasPath(const QStringList& aliases, const QString& name);

// The most aliases read from the settings file: more than anyone registers,
// and few enough that a mistyped count cannot hold up the start.
inline constexpr int kMaxAliases = 1000;

// How many [Alias<n>] sections to read: [Database] nbalias, a negative count
// being 0, and no more than the last of those sections the file holds (nor
// kMaxAliases), so a mistyped count reads only the aliases that are there.
[[nodiscard]] int ReadAliasCount(const IniFile& ini);
// [Alias1] to [Alias<ReadAliasCount>] name and path as list entries; a
// missing key reads as empty.
[[nodiscard]] QStringList ReadAliases(const IniFile& ini);

// [Alias<index>] custname1 to custname4, the display names of the custom
// fields; empty when missing.
[[nodiscard]] std::array<QString, 4> ReadCustomFieldNames(const IniFile& ini, int index);

// [Alias<index>] Cust1 to Cust4, each false when missing.
[[nodiscard]] CustomFieldSwitches ReadCustomFieldSwitches(const IniFile& ini, int index);

struct AliasSelection {
  QString folder;
  int index = 0;  // 1-based position in the list
  CustomFieldSwitches customFields{};
};
// The first entry named `name` with its position and custom-field switches;
// nothing when no entry has the name.
[[nodiscard]] std::optional<AliasSelection> SelectAlias(const QStringList& aliases, const QString& name,
                                                        const IniFile& ini);

// Writes [Database] nbalias and [Alias<i>] name and path for every entry, in
// one rewrite of the file. Sections beyond the list (left from a longer list)
// and every other key of the written sections stay as they are.
void SaveAliases(const QStringList& aliases, const IniFile& ini);

// Removes the first entry named `name`; false when there is none.
bool RemoveAlias(QStringList& aliases, const QString& name);

// The first start's registration of `folder` as alias 1 named "Vesk": writes
// [Alias1] name and path and [Database] nbalias 1, and appends the entry.
void RegisterFirstAlias(QStringList& aliases, const QString& folder, const IniFile& ini);

}  // namespace vesk
