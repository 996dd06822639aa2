/*
 * Lays out a modal message box whose labels and buttons are placed by absolute geometry.
 * PrepareMessage builds the button row from the message callback, then sets the text and icon.
 * Each content setter ends in Arrange, which recomputes every geometry and the window size. A
 * button's click ends the dialog with that button's index, which Execute returns. Esc and the
 * close box yield 1 only when there are two or more buttons.
 */
#include "ui/widgets/TUserDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <optional>

namespace vesk {

namespace {

// The glyph of a button caption such as "&Oui" or "Cancel", in the
// languages the program ships; none for other captions.
std::optional<QStyle::StandardPixmap> GlyphOf(QString caption) {
  // Strips the mnemonic ampersand, spaces and case, so "&Oui" becomes "oui" and matches the yes
  // list; a caption with no listed word gets no glyph.
  caption = caption.remove(QLatin1Char('&')).trimmed().toLower();
  struct Glyph {
    QStyle::StandardPixmap pixmap;
    QStringList words;
  };
  static const Glyph glyphs[] = {
      {QStyle::SP_DialogOkButton, {"ok", "okay", "d'accord", "rendben"}},
      {QStyle::SP_DialogYesButton, {"yes", "oui", "ja", "igen", "si", "sí", "sim"}},
      {QStyle::SP_DialogNoButton, {"no", "non", "nein", "nem", "não", "nee"}},
      {QStyle::SP_DialogCancelButton, {"cancel", "annuler", "abbrechen", "mégse", "cancelar", "annulla"}},
      {QStyle::SP_DialogCloseButton, {"close", "fermer", "schließen", "bezár"}},
      {QStyle::SP_DialogHelpButton, {"help", "aide", "hilfe", "súgó", "ayuda"}},
  };
  for (const Glyph& glyph : glyphs) {
    if (glyph.words.contains(caption)) return glyph.pixmap;
  }
  return std::nullopt;
}

std::optional<QStyle::StandardPixmap> PixmapOf(TUserDlg::Icon icon) {
  switch (icon) {
    case TUserDlg::icWarning: return QStyle::SP_MessageBoxWarning;
    case TUserDlg::icError: return QStyle::SP_MessageBoxCritical;
    case TUserDlg::icInformation: return QStyle::SP_MessageBoxInformation;
    case TUserDlg::icConfirmation: return QStyle::SP_MessageBoxQuestion;
    case TUserDlg::icCustom:
    case TUserDlg::icNone: break;
  }
  return std::nullopt;
}

}  // namespace

TUserDlg::TUserDlg(MessageText messages, QWidget* parent)
    : QDialog(parent), messages_(std::move(messages)), iconLabel_(new QLabel(this)), textLabel_(new QLabel(this)) {
  setWindowTitle(QString());
  textLabel_->setTextFormat(Qt::PlainText);
  textLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The icon label stays hidden until SetIcon picks a standard pixmap, so until then Arrange
  // starts the text at the left margin.
  iconLabel_->hide();
}

void TUserDlg::PrepareMessage(const QString& text, Buttons buttons, Icon icon) {
  ClearButtons();
  switch (buttons) {
    case Buttons::Ok: AddButton(messages_(2)); break;
    case Buttons::YesNo:
      // Message 0 goes first, so it becomes the default index 0 and the second button becomes the
      // cancel index 1.
      AddButton(messages_(0));
      AddButton(messages_(1));
      break;
    case Buttons::YesCancel:
      AddButton(messages_(0));
      AddButton(messages_(3));
      break;
  }
  SetLines({text});
  SetIcon(icon);
}

int TUserDlg::Execute() { return exec(); }

void TUserDlg::SetLines(const QStringList& lines) {
  lines_ = lines;
  textLabel_->setText(lines_.join(QLatin1Char('\n')));
  Arrange();
}

void TUserDlg::ClearButtons() {
  for (QPushButton* button : buttons_) delete button;
  buttons_.clear();
  UpdateCloseBox();
  Arrange();
}

void TUserDlg::AddButton(const QString& caption) {
  const int index = ButtonCount();
  auto* button = new QPushButton(caption, this);
  if (auto glyph = GlyphOf(caption)) button->setIcon(style()->standardIcon(*glyph));
  // Only index 0 is default. The other buttons are not auto-default, so giving them focus does not
  // move Enter away from it.
  button->setDefault(index == 0);
  button->setAutoDefault(index == 0);
  // The captured position is what exec returns. It stays valid because buttons are only appended
  // or all cleared.
  connect(button, &QPushButton::clicked, this, [this, index] { done(index); });
  buttons_.push_back(button);
  button->show();
  UpdateCloseBox();
  Arrange();
}

void TUserDlg::SetIcon(Icon icon) {
  icon_ = icon;
  if (auto pixmap = PixmapOf(icon)) iconLabel_->setPixmap(style()->standardIcon(*pixmap).pixmap(kIconSize, kIconSize));
  iconLabel_->setVisible(PixmapOf(icon).has_value());
  Arrange();
}

QColor TUserDlg::Color() const { return palette().color(QPalette::Window); }

void TUserDlg::SetColor(const QColor& color) {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, color);
  setPalette(colours);
  setAutoFillBackground(true);
}

void TUserDlg::UpdateCloseBox() {
  // A single button leaves no way to cancel: no close box.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (ButtonCount() > 1) flags |= Qt::WindowCloseButtonHint;
  // Skips setWindowFlags when nothing has changed, since in Qt that call hides a shown window.
  if (windowFlags() != flags) setWindowFlags(flags);
}

void TUserDlg::Arrange() {
  const bool hasIcon = iconLabel_->isVisibleTo(this);
  const int textLeft = hasIcon ? kMargin + kIconSize + kMargin : kMargin;
  // Falls back to the primary screen before the dialog has one, and to 1024 pixels when there is
  // no screen at all.
  const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  const int screenWidth = shown != nullptr ? shown->availableGeometry().width() : 1024;
  // Example: a 1920-pixel-wide screen with an icon leaves 1152 − 52 − 10 = 1090 pixels for text.
  const int widest = screenWidth * 60 / 100 - textLeft - kMargin;

  const QFontMetrics metrics(textLabel_->font());
  int longest = 0;
  for (const QString& line : textLabel_->text().split(QLatin1Char('\n'))) {
    longest = qMax(longest, metrics.horizontalAdvance(line));
  }
  // Text wraps only when its longest line exceeds that width; otherwise the label is exactly that
  // line's width.
  const bool wraps = longest > widest;
  textLabel_->setWordWrap(wraps);
  const int textWidth = wraps ? widest : longest;
  const int textHeight = wraps ? textLabel_->heightForWidth(textWidth) : textLabel_->sizeHint().height();
  textLabel_->setGeometry(textLeft, kMargin, textWidth, textHeight);
  iconLabel_->setGeometry(kMargin, kMargin, kIconSize, kIconSize);

  int buttonWidth = kMinButtonWidth;
  for (QPushButton* button : buttons_) buttonWidth = qMax(buttonWidth, button->sizeHint().width());
  const int count = ButtonCount();
  // Example: two buttons at 85 pixels give 85 + 5 + 85 = 175, so the box is at least 195 wide.
  const int rowWidth = count * buttonWidth + qMax(count - 1, 0) * kButtonSpacing;
  const int width = qMax(textLeft + textWidth + kMargin, rowWidth + 2 * kMargin);
  const int rowTop = kMargin + qMax(textHeight, hasIcon ? kIconSize : 0) + kMargin;
  // Centres the row; when the text sets the width, the leftover space is split, with an odd pixel
  // going to the right.
  int left = (width - rowWidth) / 2;
  for (QPushButton* button : buttons_) {
    button->setGeometry(left, rowTop, buttonWidth, kButtonHeight);
    left += buttonWidth + kButtonSpacing;
  }
  setFixedSize(width, rowTop + kButtonHeight + kMargin);
}

void TUserDlg::reject() {
  if (ButtonCount() > 1) done(1);
}

void TUserDlg::closeEvent(QCloseEvent* event) {
  if (ButtonCount() > 1) {
    done(1);
    event->accept();
  } else {
    // Ignoring the event keeps a single-button box open until its button is pressed.
    event->ignore();
  }
}

void TUserDlg::showEvent(QShowEvent* event) {
  // Arranged again at show time, when screen() reports the screen the box opens on, which sets the
  // 60 % limit.
  Arrange();
  QApplication::beep();
  if (!buttons_.empty()) buttons_.front()->setFocus();
  QDialog::showEvent(event);
}

}  // namespace vesk
