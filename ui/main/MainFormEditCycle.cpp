// The main window's edit cycle: the command buttons, edit mode, the mark
// button, the reactions to field and record changes, and the keys the
// window handles before its controls.

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <exception>

#include "components/TWarningLight.h"
#include "engine/components/ApplicationErrors.h"
#include "ui/main/MainForm.h"
#include "ui/widgets/TDBEdit.h"
#include "ui/widgets/TDBLookupComboBox.h"
#include "ui/widgets/TDBMemo.h"
#include "ui/widgets/TGradBtn.h"
#include "ui/widgets/Tag.h"

namespace vesk {

namespace {

constexpr int kSoundClick = 1000;
constexpr int kSoundEditMode = 1005;
// Popup captions: the mode a click switches to.
constexpr int kMsgToReadMode = 5;
constexpr int kMsgToEditMode = 6;
constexpr int kMsgDeleteRecord = 15;
constexpr int kMsgNoCategory = 43;
// Captions of B_Edit in edit mode and in read mode.
constexpr int kMsgReadOnly = 44;
constexpr int kMsgEdit = 45;

// Tags of the command senders; CommandClick ignores any other tag.
enum CommandTag { kQuit = 0, kInsert = 1, kEdit = 3, kCancel = 5, kDelete = 12 };

// A question about the record `name`: the message's "%s" is the name.
QString AboutRecord(const QString& message, const QString& name) {
  // Copies the message first, so the caller's text is unchanged; every "%s" is replaced.
  return QString(message).replace(QLatin1String("%s"), name);
}

// False for an empty list.
bool AnyEnabled(const std::vector<QWidget*>& buttons) {
  return std::any_of(buttons.begin(), buttons.end(), [](const QWidget* button) { return button->isEnabled(); });
}

}  // namespace

void TMainForm::ConnectControls() {
  // Each sender is captured in its own lambda, so CommandClick can read that sender's tag.
  const auto command = [this](QObject* sender) { return [this, sender] { CommandClick(sender); }; };
  for (TGradBtn* button :
       {controls_.editButton, controls_.insertButton, controls_.cancelButton, controls_.deleteButton}) {
    connect(button, &QPushButton::clicked, this, command(button));
  }
  connect(controls_.quitAction, &QAction::triggered, this, command(controls_.quitAction));
  connect(controls_.markButton, &QPushButton::clicked, this, &TMainForm::ToggleMark);
  connect(controls_.popEdit, &QAction::triggered, this, &TMainForm::SwitchEditMode);
  for (QAction* action : {controls_.popCut, controls_.popCopy, controls_.popPaste}) {
    connect(action, &QAction::triggered, this, [this, action] { ApplyToFocusedText(action); });
  }
  // Each follower is captured by value, so every text change reruns only that follower's rule.
  for (const FieldFollower& follower : controls_.followers) {
    connect(follower.field, &QLineEdit::textChanged, this, [this, follower] { FollowField(follower); });
  }
  connect(controls_.address, &QPlainTextEdit::textChanged, this,
          [this] { CopyAddressToShadow(controls_.address, "MAddress"); });
  connect(controls_.businessAddress, &QPlainTextEdit::textChanged, this,
          [this] { CopyAddressToShadow(controls_.businessAddress, "MBAddress"); });
}

void TMainForm::CommandClick(QObject* sender) {
  // The click sound plays before the command, even when the command then does nothing.
  if (settings_.soundTick) PlaySound(kSoundClick);
  switch (Tag(sender)) {
    case kQuit: close(); break;
    case kInsert: NewRecord(); break;
    case kEdit:
      SwitchEditMode();
      if (AfterEditCommand) AfterEditCommand();
      break;
    case kCancel: CancelRecord(); break;
    case kDelete: DeleteRecord(); break;
    default: break;
  }
}

bool TMainForm::RunOnQuery(const std::function<void(TVdbQuery&)>& operation) {
  if (!datMod_) return false;
  // False with no data module; otherwise false when ShowingErrors reports an error.
  return ShowingErrors([&] { operation(datMod_->Query); });
}

QString TMainForm::RecordName() const {
  const QString name = controls_.lastName->text();
  return name.isEmpty() ? controls_.company->text() : name;
}

qint64 TMainForm::CurrentRecordNumber() const {
  if (!datMod_ || !datMod_->Query.Active()) return 0;
  const TField* number = datMod_->Query.FindField("ZIndex");
  // A query without a ZIndex field also reads 0.
  return number != nullptr ? number->AsInteger() : 0;  // a null number (a new record) reads 0
}

// A record that has a category never asks. Otherwise the question about the record is shown, and
// only an answer of 0 stops the caller.
bool TMainForm::WantsCategoryFirst() {
  if (!controls_.category->currentText().isEmpty()) return false;
  return ShowMessage(AboutRecord(Message(kMsgNoCategory), RecordName()), TUserDlg::Buttons::YesNo,
                     TUserDlg::icConfirmation) == 0;
}

void TMainForm::NewRecord() {
  // Focus moves to the last name before Insert, so typing starts in the new record's first field.
  if (WantsCategoryFirst()) return;
  QApplication::beep();
  controls_.lastName->setFocus();
  RunOnQuery([](TVdbQuery& query) { query.Insert(); });
}

void TMainForm::DeleteRecord() {
  if (!datMod_ || !datMod_->Query.Active()) return;
  // An empty query in browse state has nothing to delete.
  if (datMod_->Query.IsEmpty() && datMod_->Query.State() == dsBrowse) return;
  if (ShowMessage(AboutRecord(Message(kMsgDeleteRecord), RecordName()), TUserDlg::Buttons::YesNo,
                  TUserDlg::icConfirmation) != 0)
    return;
  QApplication::beep();
  RunOnQuery([](TVdbQuery& query) { query.Delete(); });
}

void TMainForm::CancelRecord() {
  RunOnQuery([](TVdbQuery& query) {
    if (query.Active()) query.Cancel();
  });
}

void TMainForm::SwitchEditMode() {
  if (!datMod_) return;
  // Taken before switching, so RebuildAndReturn can find the same record in the rebuilt query.
  rememberedRecord_ = CurrentRecordNumber();
  if (view_.editMode) {
    // Answering that a category comes first keeps edit mode on and plays no sound.
    if (WantsCategoryFirst()) return;
    const bool posted = RunOnQuery([](TVdbQuery& query) {
      if (query.Active() && query.State() != dsBrowse) query.Post();
    });
    if (!posted) return;  // the record keeps its changes and edit mode stays on
    view_.editMode = false;
    datMod_->AddressSource.SetAutoEdit(false);
    ShowEditMode(false);
    // Leaving edit mode rebuilds the query, because the posted changes may move the record in the
    // sort or filter.
    RebuildAndReturn();
  } else {
    view_.editMode = true;
    datMod_->AddressSource.SetAutoEdit(true);
    ShowEditMode(true);
  }
  // Reached only when the mode really switched; a failed post returns earlier.
  if (settings_.soundMode) PlaySound(kSoundEditMode);
}

void TMainForm::ShowEditMode(bool on) {
  QPalette palette = controls_.commandPanel->palette();
  palette.setColor(QPalette::Window, on ? QColor(Qt::red) : colours_.main);
  controls_.commandPanel->setPalette(palette);
  // New, cancel, delete and appointment work only in edit mode.
  for (QWidget* control : std::initializer_list<QWidget*>{controls_.insertButton, controls_.cancelButton,
                                                          controls_.deleteButton, controls_.appointButton}) {
    control->setEnabled(on);
  }
  // Both popups show the mode that a click switches to, the opposite of `on`.
  const QString popupCaption = Message(on ? kMsgToReadMode : kMsgToEditMode);
  controls_.popEdit->setText(popupCaption);
  // The custom fields' popup, when that part has made one.
  if (auto* customEdit = findChild<QAction*>(QStringLiteral("PopCustEdit"))) customEdit->setText(popupCaption);
  controls_.editButton->setText(Message(on ? kMsgReadOnly : kMsgEdit));
}

void TMainForm::ToggleMark() {
  if (!view_.editMode || !datMod_ || !datMod_->Query.Active()) return;
  if (datMod_->Query.IsEmpty() && datMod_->Query.State() == dsBrowse) return;
  // The light flips at once; the query then edits, flips Marked and posts.
  controls_.markedLight->SetOn(!controls_.markedLight->On());
  RunOnQuery([](TVdbQuery& query) {
    if (query.State() == dsBrowse) query.Edit();
    TField& marked = query.FieldByName("Marked");
    marked.SetAsBoolean(!marked.AsBoolean());
    query.Post();
  });
}

void TMainForm::FillSalutation() {
  if (!view_.editMode || !datMod_ || !datMod_->Query.Active()) return;
  const QString title = controls_.title->currentText();
  if (title.isEmpty()) return;
  TVdbQuery& query = datMod_->Query;
  if (query.IsEmpty() && query.State() == dsBrowse) return;
  const TField* salutation = query.FindField("FullTitle");
  // The salutation is filled only while it is empty, so a typed one is kept.
  if (salutation == nullptr || !salutation->AsString().empty()) return;
  RunOnQuery([&title](TVdbQuery& record) {
    if (record.State() == dsBrowse) record.Edit();
    record.FieldByName("FullTitle").SetAsString(title.toStdString());
    record.Post();
  });
}

void TMainForm::CopyAddressToShadow(const TDBMemo* memo, const char* shadowField) {
  // Only the user's typing: loading a record fills both memos from the table.
  if (!memo->Modified() || !datMod_) return;
  TField* shadow = datMod_->Query.FindField(shadowField);
  if (shadow == nullptr) return;
  try {
    // Lines end with CRLF in the shadow field, so "a\nb" is stored as "a\r\nb".
    shadow->SetAsString(memo->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")).toStdString());
  } catch (const std::exception& error) {
    HandleApplicationError(error);
  }
}

void TMainForm::ApplyToFocusedText(QAction* action) {
  QWidget* focus = QApplication::focusWidget();
  if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    // On a read-only field, Cut copies instead, and Paste does nothing; widgets of other types are
    // left alone.
    if (action == controls_.popCopy || (action == controls_.popCut && line->isReadOnly())) {
      line->copy();
    } else if (action == controls_.popCut) {
      line->cut();
    } else if (!line->isReadOnly()) {
      line->paste();
    }
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
    if (action == controls_.popCopy || (action == controls_.popCut && text->isReadOnly())) {
      text->copy();
    } else if (action == controls_.popCut) {
      text->cut();
    } else if (!text->isReadOnly()) {
      text->paste();
    }
  }
}

namespace {

bool IsAltLetter(const QKeyEvent& key) {
  // The keypad flag is ignored, but any other modifier with Alt, such as Shift, makes this false.
  return (key.modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier && key.key() >= Qt::Key_A &&
         key.key() <= Qt::Key_Z;
}

}  // namespace

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::ShortcutOverride && IsAltLetter(*static_cast<QKeyEvent*>(event))) {
    // Alt with a letter belongs to the alphabet tabs, not to the mnemonics of
    // menus and buttons: claiming the key makes it arrive as a key press.
    const auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees the events of every object in the application; only widgets in this window
    // are affected, so dialogs keep their own keys.
    if (widget != nullptr && widget->window() == this) {
      event->accept();
      return true;
    }
  }
  if (type == QEvent::KeyPress || type == QEvent::ToolTip) {
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == this) {
      // Returning true drops the tooltip when hints are off.
      if (type == QEvent::ToolTip && !settings_.showHint) return true;
      if (type == QEvent::KeyPress && HandleWindowKey(static_cast<QKeyEvent*>(event))) return true;
    }
  } else if (type == QEvent::FocusOut && watched == controls_.title) {
    // Opening the list's popup or leaving the window does not leave the list.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // FocusOut reports the reason; only a real move away from the title list fills the salutation.
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) FillSalutation();
  }
  return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::HandleWindowKey(QKeyEvent* key) {
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  if (modifiers == Qt::NoModifier && (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)) {
    // PageUp goes to the first record and PageDown to the last. The key is taken even when the
    // query is inactive, so the focused control never sees it.
    const bool first = key->key() == Qt::Key_PageUp;
    RunOnQuery([first](TVdbQuery& query) {
      if (!query.Active()) return;
      first ? query.First() : query.Last();
    });
    return true;
  }
  if (IsAltLetter(*key) && OnAltLetter) {
    // Qt's letter keys are consecutive, so Key_C minus Key_A is 2, and 'A' plus 2 gives 'C'.
    OnAltLetter(QChar(u'A' + (key->key() - Qt::Key_A)));
    return true;
  }
  if (modifiers == Qt::NoModifier && key->key() == Qt::Key_F10 && !menuBar()->actions().isEmpty()) {
    // The menus keep a keyboard way in now that Alt with a letter searches.
    menuBar()->setActiveAction(menuBar()->actions().first());
    return true;
  }
  return false;
}

void TMainForm::AttachDataChangeHandler() {
  if (!datMod_) return;
  datMod_->AddressSource.OnDataChange = [this](TDataSource&, TField*) { RecordChanged(); };
  // Runs once at once, so the controls match the current record without waiting for a change.
  RecordChanged();
}

void TMainForm::DetachDataChangeHandler() {
  if (datMod_) datMod_->AddressSource.OnDataChange = nullptr;
}

void TMainForm::AddRecordChangedHandler(std::function<void()> handler) {
  // Handlers are only ever appended, and the same handler added twice runs twice.
  recordChangedHandlers_.push_back(std::move(handler));
}

void TMainForm::RecordChanged() {
  // Runs inside the data set's operations: nothing may escape.
  try {
    const TVdbQuery& query = datMod_->Query;
    const TField* marked = query.Active() ? query.FindField("Marked") : nullptr;
    // The light is on only when the field exists, is not null and is true.
    controls_.markedLight->SetOn(marked != nullptr && !marked->IsNull() && marked->AsBoolean());
    ShowRecordPosition();
    for (const std::function<void()>& handler : recordChangedHandlers_) handler();
  } catch (const std::exception& error) {
    HandleApplicationError(error);
  }
}

void TMainForm::RunFieldChangeReactions() {
  for (const FieldFollower& follower : controls_.followers) FollowField(follower);
}

void TMainForm::FollowField(const FieldFollower& follower) {
  const QString text = follower.field->text();
  bool enabled = !text.isEmpty();
  // Writable: a text starting with '!', such as "!0123", disables the button.
  if (follower.rule == FollowRule::Writable) enabled = enabled && !text.startsWith(u'!');
  follower.follower->setEnabled(enabled);
  if (enabled) {
    follower.follower->setCursor(Qt::PointingHandCursor);
  } else {
    follower.follower->unsetCursor();
  }
  // Link buttons are also hidden while disabled.
  if (follower.rule == FollowRule::Link) follower.follower->setHidden(!enabled);
  // The call and e-mail actions stay enabled while any of their buttons is.
  controls_.progPhoneAction->setEnabled(AnyEnabled(controls_.callButtons));
  controls_.progEmailAction->setEnabled(AnyEnabled(controls_.emailButtons));
}

}  // namespace vesk
