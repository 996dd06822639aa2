#pragma once
// A translation file (<anything>.ini): its [Ident] section and, per window
// section, what to set on the window and on each object it owns. Keys read
// "<object>.<property>": Caption, Hint, Text, Titulo, Unidade, items[i],
// lines[i] and Items[i].Text, matched without regard to case. The widget
// walker asks for each object by name and sets only what is present.

#include <QString>
#include <map>
#include <optional>

namespace vesk {

// The identifier every translation file of this program carries in [Ident].
inline constexpr const char* kTranslationIdName = "VESK";

struct ObjectTranslation {
  // Empty values count as missing for these: the design text stays.
  std::optional<QString> caption, hint, text;
  // Other text properties the translator sets by name (lower case):
  // "titulo" and "unidade".
  std::map<QString, QString> properties;
  // Item i of a list box, combo box or radio group; empty values count as missing.
  std::map<int, QString> items;
  // Memo line i and tree node i: present even when empty, absent only when
  // the key is missing. Indexes beyond the control's own count are ignored by
  // the walker.
  std::map<int, QString> lines;
  std::map<int, QString> treeItems;
};

class TranslationFile {
 public:
  // The file's translations; nothing when it cannot be read.
  [[nodiscard]] static std::optional<TranslationFile> Load(const QString& path);

  // [Ident] Language and IdName ("" when missing).
  const QString& Language() const { return language_; }
  const QString& IdName() const { return idName_; }
  // True when the file belongs to this program and names its language.
  [[nodiscard]] bool IsLanguageFile() const;

  // What to set on `object` of `window` (the window itself when the names are
  // equal); null when its section holds nothing for it.
  [[nodiscard]] const ObjectTranslation* Find(const QString& window, const QString& object) const;

 private:
  QString language_, idName_;
  // Window and object names folded to lower case.
  std::map<QString, std::map<QString, ObjectTranslation>> windows_;
};

}  // namespace vesk
