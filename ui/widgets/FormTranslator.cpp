/*
 * Applies translated texts to a window by object name. TranslateForm takes the window's object
 * name as its section, sets the window's own caption and hint, then walks every named descendant.
 * For each descendant, Translate passes each kind of text to the setter that knows which Qt call
 * fits that object's type. A function-local static holds the language last set, which
 * TranslateToCurrentLanguage reuses for windows opened later.
 */
#include "ui/widgets/FormTranslator.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <optional>
#include <utility>

#include "ui/widgets/TRadioGroup.h"

namespace vesk {

namespace {

// The tab widget showing `widget` as one of its pages, if any.
QTabWidget* TabOwning(QWidget* widget) {
  // A QTabWidget keeps its pages inside an internal QStackedWidget, so a page's grandparent is the
  // tab widget.
  auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
  return stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

void SetCaption(QObject& object, const QString& caption) {
  // The checks go from the most specific type to the least: QMenu, QGroupBox, QAbstractButton and
  // QLabel are all QWidgets and would otherwise fall to the window-title branch.
  if (auto* action = qobject_cast<QAction*>(&object)) {
    action->setText(caption);
  } else if (auto* menu = qobject_cast<QMenu*>(&object)) {
    menu->setTitle(caption);
  } else if (auto* group = qobject_cast<QGroupBox*>(&object)) {
    group->setTitle(caption);
  } else if (auto* button = qobject_cast<QAbstractButton*>(&object)) {
    button->setText(caption);
  } else if (auto* label = qobject_cast<QLabel*>(&object)) {
    label->setText(caption);
  } else if (auto* widget = qobject_cast<QWidget*>(&object)) {
    // A tab page's caption is its tab's text, and any other widget's caption is its window title.
    if (QTabWidget* tabs = TabOwning(widget)) {
      tabs->setTabText(tabs->indexOf(widget), caption);
    } else {
      widget->setWindowTitle(caption);
    }
  }
}

void SetHint(QObject& object, const QString& hint) {
  if (auto* action = qobject_cast<QAction*>(&object)) {
    // An action's hint serves as both its tooltip and its status-bar text.
    action->setToolTip(hint);
    action->setStatusTip(hint);
  } else if (auto* widget = qobject_cast<QWidget*>(&object)) {
    widget->setToolTip(hint);
  }
}

void SetItems(QObject& object, const std::map<int, QString>& items) {
  for (const auto& [index, text] : items) {
    if (auto* combo = qobject_cast<QComboBox*>(&object)) {
      // Indexes past the combo's count are skipped; a list widget's item returns null for them.
      if (index < combo->count()) combo->setItemText(index, text);
    } else if (auto* list = qobject_cast<QListWidget*>(&object)) {
      if (QListWidgetItem* item = list->item(index)) item->setText(text);
    } else if (auto* group = qobject_cast<TRadioGroup*>(&object)) {
      group->SetItemText(index, text);
    }
  }
}

void SetLines(QObject& object, const std::map<int, QString>& lines) {
  auto* memo = qobject_cast<QPlainTextEdit*>(&object);
  if (memo == nullptr) return;
  for (const auto& [index, text] : lines) {
    const QTextBlock block = memo->document()->findBlockByNumber(index);
    if (!block.isValid()) continue;
    // The cursor starts at the block's start and selects to its end, so insertText replaces that
    // whole line and leaves the other lines as they are.
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
  }
}

void SetTreeItems(QObject& object, const std::map<int, QString>& nodes) {
  auto* tree = qobject_cast<QTreeWidget*>(&object);
  if (tree == nullptr || nodes.empty()) return;
  int index = 0;
  // Nodes are numbered in the iterator's pre-order, so a parent comes before its children and each
  // index counts all levels of the tree.
  for (QTreeWidgetItemIterator node(tree); *node != nullptr; ++node, ++index) {
    if (auto text = nodes.find(index); text != nodes.end()) (*node)->setText(0, text->second);
  }
}

void SetProperties(QObject& object, const std::map<QString, QString>& properties) {
  const QMetaObject* meta = object.metaObject();
  for (const auto& [name, value] : properties) {
    for (int i = 0; i < meta->propertyCount(); ++i) {
      const QMetaProperty property = meta->property(i);
      // Names match without regard to case, and every writable property of that name is written;
      // the value goes in as a QString inside a QVariant.
      if (property.isWritable() && QString::fromLatin1(property.name()).compare(name, Qt::CaseInsensitive) == 0) {
        property.write(&object, value);
      }
    }
  }
}

void Translate(QObject& object, const ObjectTranslation& texts) {
  if (texts.caption) SetCaption(object, *texts.caption);
  if (texts.hint) SetHint(object, *texts.hint);
  if (texts.text) {
    // Text applies only to combo boxes; other objects ignore it.
    if (auto* combo = qobject_cast<QComboBox*>(&object)) combo->setCurrentText(*texts.text);
  }
  SetItems(object, texts.items);
  SetLines(object, texts.lines);
  SetTreeItems(object, texts.treeItems);
  SetProperties(object, texts.properties);
}

// The program's one language, as the language menu applied it last.
std::optional<TranslationFile>& CurrentTranslation() {
  // Empty until SetCurrentTranslation is called; until then TranslateToCurrentLanguage does
  // nothing.
  static std::optional<TranslationFile> current;
  return current;
}

}  // namespace

void TranslateForm(QWidget& window, const TranslationFile& file) {
  const QString section = window.objectName();
  // The window's own entry is looked up under its own name in its own section.
  if (const ObjectTranslation* own = file.Find(section, section)) {
    if (own->caption) window.setWindowTitle(*own->caption);
    if (own->hint) window.setToolTip(*own->hint);
  }
  // findChildren searches all descendants, not only direct children; objects without a name cannot
  // match an entry and are skipped.
  for (QObject* object : window.findChildren<QObject*>()) {
    if (object->objectName().isEmpty()) continue;
    if (const ObjectTranslation* found = file.Find(section, object->objectName())) Translate(*object, *found);
  }
}

void SetCurrentTranslation(TranslationFile file) { CurrentTranslation() = std::move(file); }

void TranslateToCurrentLanguage(QWidget& window) {
  if (const std::optional<TranslationFile>& file = CurrentTranslation()) TranslateForm(window, *file);
}

}  // namespace vesk
