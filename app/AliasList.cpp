/*
 * Reads, looks up, edits and writes back the alias list, kept as "name;folder" strings and stored
 * in the settings file's [Alias<n>] sections. Every lookup goes through FindAlias, whose 1-based
 * result is also the section number, so list position i is read from and written to [Alias<i+1>].
 * Reads go through IniFile one key at a time, and each read reopens the file. SaveAliases and
 * RegisterFirstAlias instead gather their keys in one IniWriteBatch and rewrite the file once at
 * Commit.
 */
#include "app/AliasList.h"

#include <algorithm>

#include "app/IniFile.h"

namespace vesk {
namespace {

const QString kDatabaseSection = QStringLiteral("Database");
const QString kCountKey = QStringLiteral("nbalias");
const QString kNameKey = QStringLiteral("name");
const QString kPathKey = QStringLiteral("path");

// Index 3 gives "Alias3". The index is 1-based, matching what FindAlias returns.
QString AliasSection(int index) { return QStringLiteral("Alias%1").arg(index); }

}  // namespace

// An entry without ';' is all name, and AliasFolder then gives an empty folder.
QString AliasName(const QString& entry) { return entry.section(u';', 0, 0); }

QString AliasFolder(const QString& entry) {
  const qsizetype separator = entry.indexOf(u';');
  if (separator < 0) return {};
  QString folder = entry.mid(separator + 1);
  // Only this returned copy is normalised. SaveAliases writes the stored text after ';' unchanged,
  // so a backslash in the file stays there.
  folder.replace(u'\\', u'/');
  return folder;
}

QString MakeAliasEntry(const QString& name, const QString& folder) { return name + u';' + folder; }

QStringList AliasNames(const QStringList& aliases) {
  QStringList names;
  names.reserve(aliases.size());
  for (const QString& entry : aliases) names.append(AliasName(entry));
  return names;
}

int FindAlias(const QStringList& aliases, const QString& name) {
  for (qsizetype i = 0; i < aliases.size(); ++i) {
    // The +1 lets 0 mean no match. A name found in the third entry gives 3, which is both
    // aliases[2] plus one and the [Alias3] section.
    if (AliasName(aliases[i]) == name) return static_cast<int>(i) + 1;
  }
  return 0;
}

QString AliasPath(const QStringList& aliases, const QString& name) {
  const int index = FindAlias(aliases, name);
  return index > 0 ? AliasFolder(aliases[index - 1]) : QString();
}

int ReadAliasCount(const IniFile& ini) {
  // Only sections are checked, from the top down, and each step rereads the file. With nbalias 5
  // and only [Alias1] to [Alias3] present, the loop drops 5 and 4 and stops at 3. A missing
  // [Alias2] under [Alias3] still yields three entries, the second with an empty name and folder.
  int count = std::clamp(ini.ReadInteger(kDatabaseSection, kCountKey, 0), 0, kMaxAliases);
  while (count > 0 && !ini.HasSection(AliasSection(count))) --count;
  return count;
}

QStringList ReadAliases(const IniFile& ini) {
  QStringList aliases;
  const int count = ReadAliasCount(ini);
  for (int n = 1; n <= count; ++n) {
    const QString section = AliasSection(n);
    aliases.append(
        MakeAliasEntry(ini.ReadString(section, kNameKey, QString()), ini.ReadString(section, kPathKey, QString())));
  }
  return aliases;
}

CustomFieldSwitches ReadCustomFieldSwitches(const IniFile& ini, int index) {
  CustomFieldSwitches switches{};
  const QString section = AliasSection(index);
  // Keys are 1-based, so switches[0] is Cust1.
  for (size_t i = 0; i < switches.size(); ++i) {
    switches[i] = ini.ReadBool(section, QStringLiteral("Cust%1").arg(i + 1), false);
  }
  return switches;
}

std::array<QString, 4> ReadCustomFieldNames(const IniFile& ini, int index) {
  std::array<QString, 4> names;
  for (int i = 0; i < 4; ++i)
    names[i] = ini.ReadString(AliasSection(index), QStringLiteral("custname%1").arg(i + 1), QString());
  return names;
}

std::optional<AliasSelection> SelectAlias(const QStringList& aliases, const QString& name, const IniFile& ini) {
  const int index = FindAlias(aliases, name);
  if (index == 0) return std::nullopt;
  // The same index selects the entry and the [Alias<index>] section its switches come from.
  return AliasSelection{AliasFolder(aliases[index - 1]), index, ReadCustomFieldSwitches(ini, index)};
}

void SaveAliases(const QStringList& aliases, const IniFile& ini) {
  IniWriteBatch batch(ini);
  // nbalias becomes the list's size even when the list shrank, so ReadAliasCount stops reading at
  // it.
  batch.WriteInteger(kDatabaseSection, kCountKey, static_cast<int>(aliases.size()));
  for (qsizetype i = 0; i < aliases.size(); ++i) {
    const QString section = AliasSection(static_cast<int>(i) + 1);
    batch.WriteString(section, kNameKey, AliasName(aliases[i]));
    // This is the raw text after the first ';', not AliasFolder. Separators are stored as entered,
    // and a ';' inside the folder survives.
    batch.WriteString(section, kPathKey, aliases[i].section(u';', 1));
  }
  batch.Commit();
}

bool RemoveAlias(QStringList& aliases, const QString& name) {
  const int index = FindAlias(aliases, name);
  if (index == 0) return false;
  // Later entries move up one place. Their [Alias<n>] sections only follow when SaveAliases runs.
  aliases.removeAt(index - 1);
  return true;
}

void RegisterFirstAlias(QStringList& aliases, const QString& folder, const IniFile& ini) {
  const QString name = QString::fromLatin1(kFirstAliasName);
  IniWriteBatch batch(ini);
  batch.WriteString(AliasSection(1), kNameKey, name);
  batch.WriteString(AliasSection(1), kPathKey, folder);
  // Called with an empty list, the entry appended below lands at position 1, matching [Alias1].
  batch.WriteInteger(kDatabaseSection, kCountKey, 1);
  batch.Commit();
  aliases.append(MakeAliasEntry(name, folder));
}

}  // namespace vesk
