#pragma once
// The program's one message box: message lines, an optional icon, and a row
// of buttons whose captions come from the numbered messages. Showing it
// returns the index of the pressed button, 0 being the first (go ahead).
//
// Fixed rules: button 0 is the default (Enter); button 1 is the cancel
// button (Esc and the close box return 1); a box with a single button has no
// close box and ignores Esc. Buttons are all of one width, at least 85
// pixels, 25 high, 5 apart, each with a glyph chosen from its caption. The
// icon sits at (10, 10) with the text to its right; the box is as wide as the
// longest line plus margins, at most 60 % of the screen, beyond which the
// text wraps; the button row is centred under a wider text. The title is
// empty and the system beep sounds when the box opens.

#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace vesk {

class TUserDlg : public QDialog {
  Q_OBJECT

 public:
  // Numbered as the program's callers give them.
  enum Icon { icCustom, icWarning, icError, icInformation, icConfirmation, icNone };
  // The row of buttons, by the messages that caption them: Ok is message 2;
  // YesNo, messages 0 and 1; YesCancel, messages 0 and 3.
  enum class Buttons { Ok, YesNo, YesCancel };
  // Fetches message `number` of the current message list.
  using MessageText = std::function<QString(int number)>;

  static constexpr int kMargin = 10;
  static constexpr int kIconSize = 32;
  static constexpr int kMinButtonWidth = 85;
  static constexpr int kButtonHeight = 25;
  static constexpr int kButtonSpacing = 5;

  explicit TUserDlg(MessageText messages, QWidget* parent = nullptr);

  // Clears lines and buttons, adds the row `buttons`, `text` as the only
  // line, and sets `icon`.
  void PrepareMessage(const QString& text, Buttons buttons, Icon icon);
  // Shows the box modally; the index of the pressed button.
  int Execute();

  const QStringList& Lines() const { return lines_; }
  void SetLines(const QStringList& lines);
  void ClearButtons();
  void AddButton(const QString& caption);
  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  QPushButton* ButtonAt(int index) const { return buttons_[static_cast<size_t>(index)]; }
  Icon IconKind() const { return icon_; }
  void SetIcon(Icon icon);
  // The background, following the main window's colour scheme.
  QColor Color() const;
  void SetColor(const QColor& color);

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateCloseBox();
  void Arrange();

  MessageText messages_;
  QStringList lines_;
  std::vector<QPushButton*> buttons_;
  Icon icon_ = icNone;
  QLabel* iconLabel_;
  QLabel* textLabel_;
};

}  // namespace vesk
