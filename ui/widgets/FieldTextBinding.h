#pragma once
// What the data-aware text controls (edit, memo) share: showing the bound
// field's text, starting an edit when the user types, and writing the typed
// text into the field when the control is left or the record is posted.
//
//   shown      the control shows the field (Text() while focused, else DisplayText())
//   typed      the user changed the text: the data set was put into edit
//              state and the text is pending (Modified() is true)
//   written    Commit() stored the pending text in the field (field.SetText)
//
// A change that cannot start an edit (the source's AutoEdit is off, or the
// record is locked) puts the field's text back.

#include <QString>
#include <QWidget>
#include <functional>

#include "ui/widgets/FieldDataLink.h"

namespace vesk {

class FieldTextBinding {
 public:
  struct Control {
    QWidget* widget;
    std::function<QString()> text;
    std::function<void(const QString&)> setText;  // a programmatic change, not a user's
    std::function<void(bool)> setReadOnly;
  };
  explicit FieldTextBinding(Control control);

  FieldDataLink& Link() { return link_; }
  const FieldDataLink& Link() const { return link_; }
  bool Modified() const { return modified_; }
  // The user's own read-only setting, on top of what the data allows.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  // How a shown field text is turned into the control's text (upper case).
  std::function<QString(const QString&)> transform;

  // The control's text was changed by the user.
  void UserChanged();
  // Writes the pending text into the field; may raise (a value the field refuses).
  void Commit();
  // Leaving the control: commit, reporting errors to HandleApplicationError.
  void Leave();
  // Shows the field's current value and drops any pending text.
  void Load();
  // Recomputes whether the control accepts typing (focus in, state changes).
  void RefreshReadOnly();

 private:
  Control control_;
  FieldDataLink link_;
  bool modified_ = false;
  bool loading_ = false;
  bool startingEdit_ = false;  // the data set's own reaction to our Edit must not reload
  bool readOnly_ = false;
};

}  // namespace vesk
