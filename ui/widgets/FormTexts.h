#pragma once
// The translated texts of one window as the translation-file reader hands
// them to the form translator: per object name, the values present in the
// window's section. Only QtCore types, so a reader without widgets can build
// it.
//
// The reader turns the keys of a section into these values:
//   <Object>.Caption           caption       (an empty value counts as missing)
//   <Object>.Hint              hint          (an empty value counts as missing)
//   <Combo>.Text               text          (an empty value counts as missing)
//   <Object>.items[i]          items[i]      (an empty value counts as missing)
//   <Memo>.lines[i]            lines[i]      (missing only when absent)
//   <Tree>.Items[i].Text       treeItems[i]  (missing only when absent)
//   <Object>.<Property>        properties[<property>], for other text properties
// The window's own caption is the entry of the window's object name.

#include <QHash>
#include <QString>
#include <map>
#include <optional>

namespace vesk {

struct ObjectTexts {
  std::optional<QString> caption;
  std::optional<QString> hint;
  std::optional<QString> text;
  std::map<int, QString> items;
  std::map<int, QString> lines;
  std::map<int, QString> treeItems;
  std::map<QString, QString> properties;  // property name in lower case → value
};

// Keyed by object name in lower case: names match without regard to case.
using FormTexts = QHash<QString, ObjectTexts>;

}  // namespace vesk
