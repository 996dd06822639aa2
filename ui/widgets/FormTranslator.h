#pragma once
// Applies a window's translated texts to the window and to every object
// inside it that carries a matching objectName (compared without regard to
// case). Objects without an entry, and values an entry does not hold, keep
// their design-time texts; an index beyond an object's items or lines is
// ignored.
//
//   caption     window title for a window, tab text for a tab page, title for
//               group boxes and menus, text for buttons, labels and actions
//   hint        tool tip (and status tip for actions)
//   text        edit text of a combo box
//   items[i]    item i of a combo box, list widget or radio group
//   lines[i]    line i of a plain-text memo
//   treeItems   node i of a tree widget, counted top to bottom
//   properties  any other writable text property of that name
// The window's section of the file is the one named after its objectName.

#include "app/TranslationFile.h"

class QWidget;

namespace vesk {

void TranslateForm(QWidget& window, const TranslationFile& file);

// The language applied to every window last: windows made later (a preview,
// a progress box) take it with TranslateToCurrentLanguage when they are built.
void SetCurrentTranslation(TranslationFile file);
// Translates `window` with the file set last; nothing before any was set.
void TranslateToCurrentLanguage(QWidget& window);

}  // namespace vesk
