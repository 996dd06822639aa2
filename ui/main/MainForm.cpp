/*
 * Builds, colours, fits and opens the main window, and saves its state at closing. The constructor
 * loads the settings, messages and log, copies the saved sort and conditions into view_, creates
 * the parts and paints the colour scheme. The first showing, guarded by opened_, sizes the window,
 * applies the font, sets the tabs, hooks the data-change handler and calls OpenData. OpenData
 * picks the data folder, applies the saved language and connects the data. Only after that does it
 * install OnChangeLang, so the main window's language work runs once there and then on each menu
 * change. closeEvent posts pending edits before saving the view and the log.
 */
#include "ui/main/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <exception>

#include "app/IniFile.h"
#include "app/ProgramFiles.h"
#include "data/NewRecordDefaults.h"
#include "ui/main/FilterMenu.h"
#include "ui/main/FirstDataFolder.h"
#include "ui/main/HeaderPicture.h"
#include "ui/main/LanguageMenu.h"
#include "ui/main/ScreenFit.h"
#include "ui/main/SearchPanel.h"
#include "ui/main/SortMenu.h"
#include "ui/widgets/SoundPlayer.h"
#include "ui/widgets/TDBEdit.h"
#include "ui/widgets/TGradBtn.h"
#include "ui/widgets/TUserDlg.h"

namespace vesk {

namespace {

constexpr int kMsgLargeFonts = 11;
// Warns that a message file is damaged; "%s" is its path.
constexpr int kMsgReplacedMessages = 161;
// The message before the record number in the status bar.
constexpr unsigned char kMsgRecordPosition = 40;
// Logical DPI that counts as large fonts; the screen's value is rounded first, so 119.6 matches
// and 144 does not.
constexpr int kLargeFontDpi = 120;

// Setting the Window colour alone is not enough: a child widget paints its palette background only
// with autoFillBackground on.
void PaintPanel(QWidget* panel, const QColor& colour) {
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, colour);
  panel->setPalette(palette);
  panel->setAutoFillBackground(true);
}

}  // namespace

TMainForm::TMainForm(const QString& programFolder, const QString& aliasName, QWidget* parent)
    : QMainWindow(parent), programFolder_(programFolder), aliasName_(aliasName) {
  setObjectName(QStringLiteral("MainForm"));
  // The lambda reads messages_ each time it is called, so the box shows texts loaded later by
  // LoadAtCreation or by a change of language.
  messageBox_ = new TUserDlg([this](int number) { return Message(number); }, this);
  sounds_ = new SoundPlayer(this);
  controls_ = BuildMainFormLayout(*this);
  // Must follow BuildMainFormLayout, because it connects the control pointers that the layout
  // filled in.
  ConnectControls();
  // Base size that FitToScreen later scales by the saved window-size percentage at the first
  // showing.
  resize(960, 640);
  // Also fills log_ and messages_; everything below reads settings_ (sort, conditions, colour
  // scheme, version), so this must come first.
  settings_ = LoadAtCreation(programFolder_, log_, messages_);
  // Placed right after the messages load, because the warning needs both the box and the message
  // texts.
  WarnOfReplacedMessages();
  view_.sortColumn = SortColumnOf(settings_.sortIndex);
  view_.sortOrder = settings_.sortOrder.toStdString();
  view_.filterCondition = settings_.filterCondition.toStdString();
  view_.markCondition = settings_.markCondition.toStdString();
  CreateParts();
  WarnOfLargeFonts();
  // The scheme is painted here with the default black font colour; ApplyFont repaints it with the
  // saved font colour at the first showing.
  ReadColourScheme();
  ApplyColours();
  setWindowTitle(QStringLiteral("VESK ") + settings_.version);
  // The window sees keys before its controls, and hides hints when asked to.
  qApp->installEventFilter(this);
}

TMainForm::~TMainForm() {
  // The controls go after the members: a field left with pending text while
  // they go must not reach this window's handlers any more.
  qApp->removeEventFilter(this);
  // The data source's handler captures this, so it is cleared to stop RecordChanged from being
  // called on a window that is going away.
  DetachDataChangeHandler();
}

// Each hook captures this and reads settings_ and messages_ when called, so the hooks hold only
// while this window exists.
DatModHooks TMainForm::DataModuleHooks() {
  DatModHooks hooks;
  // The cast to unsigned char wraps numbers above 255; 256, for example, would read message 0.
  hooks.GetMessageText = [this](int number) { return messages_.GetMessageText(static_cast<unsigned char>(number)); };
  hooks.LogDataChanges = [this] { return settings_.logData; };
  hooks.AddLogLine = [this](const QString& text, const QString& subject) { log_.AddLogLine(text, subject); };
  hooks.Warn = [this](const QString& text) { ShowMessage(text, TUserDlg::Buttons::Ok, TUserDlg::icWarning); };
  // The default country is read at call time, so new records follow the language in force.
  hooks.NewRecordDefaults = [this] {
    return NewRecordValuesOf(settings_, messages_.GetMessageText(kMsgDefaultCountry));
  };
  hooks.RebuildCategoryMenu = [this] { filterMenu_->RebuildCategoryMenu(); };
  return hooks;
}

// The source starts with AutoEdit off, matching edit mode off, before the controls are bound, so
// bound fields cannot change the record yet.
void TMainForm::AttachDataModule(TDatMod& datMod) {
  datMod_ = &datMod;
  datMod.AddressSource.SetAutoEdit(false);
  BindMainFormControls(controls_, datMod);
}

// The custom pair comes from [Options] custcol1 and custcol2 and falls back to the system
// palette's Button and Dark colours; SchemeColours picks from it by the saved scheme.
void TMainForm::ReadColourScheme() {
  const IniFile ini = SettingsFile();
  const QPalette system = QApplication::palette();
  const ColourPair custom{ColourFromValue(ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("custcol1"),
                                                          ValueOfColour(system.color(QPalette::Button)))),
                          ColourFromValue(ini.ReadInteger(QStringLiteral("Options"), QStringLiteral("custcol2"),
                                                          ValueOfColour(system.color(QPalette::Dark))))};
  colours_ = SchemeColours(settings_.colorScheme, colours_, custom);
}

void TMainForm::ApplyColours() {
  PaintPanel(this, colours_.main);
  for (QWidget* panel : {controls_.listPanel, controls_.topPanel, controls_.bottomPanel}) {
    PaintPanel(panel, colours_.main);
  }
  // Uses the same red as ShowEditMode, so repainting the colours does not hide that edit mode is
  // on.
  PaintPanel(controls_.commandPanel, view_.editMode ? QColor(Qt::red) : colours_.main);
  PaintPanel(controls_.fastPanel, colours_.secondary);
  controls_.header->SetColours(colours_.main, colours_.secondary);
  messageBox_->SetColor(colours_.main);
  // findChildren searches the whole tree, so gradient buttons added by the parts get the colours
  // too.
  for (TGradBtn* button : findChildren<TGradBtn*>()) {
    button->SetBeginColor(colours_.main);
    button->SetEndColor(colours_.secondary);
    button->SetTextColor(fontColour_);
  }
  // Only the edit-cycle buttons get the red and yellow hover, applied after the general loop.
  for (TGradBtn* button :
       {controls_.editButton, controls_.insertButton, controls_.cancelButton, controls_.deleteButton}) {
    button->SetHoverColors(Qt::red, Qt::yellow);
  }
}

// Reads the [Font] section. The last-name field gets a bold copy of the font, and the font colour
// becomes the WindowText colour. ApplyColours then reruns so the gradient buttons take the new
// text colour.
void TMainForm::ApplyFont() {
  const FontSettings settings = ReadFontSettings(SettingsFile(), QStringLiteral("Font"));
  QFont font(settings.name, settings.size);
  font.setBold(settings.bold);
  font.setItalic(settings.italic);
  font.setUnderline(settings.underline);
  font.setStrikeOut(settings.strikeout);
  setFont(font);
  QFont name = font;
  name.setBold(true);
  controls_.lastName->setFont(name);
  fontColour_ = ColourFromValue(settings.color);
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, fontColour_);
  setPalette(palette);
  ApplyColours();
}

// Scales the window first and places it second, because SmallScreenGeometry takes the width after
// scaling. Either step is skipped when its helper returns no value.
void TMainForm::FitToScreen() {
  const QScreen* screen = this->screen();
  if (!screen) return;
  const int screenWidth = screen->geometry().width();
  if (const std::optional<int> percent = WindowScalePercent(screenWidth, settings_.windowSize)) {
    resize(ScaledSize(size(), *percent));
  }
  if (const std::optional<QRect> placed = SmallScreenGeometry(screenWidth, screen->availableGeometry(), width())) {
    setGeometry(*placed);
  }
}

// Only at exactly the large-font DPI. takeCentralWidget hands the layout over without deleting it,
// and the resizable scroll area keeps every control reachable when the larger text no longer fits.
void TMainForm::WarnOfLargeFonts() {
  const QScreen* screen = this->screen();
  if (!screen || qRound(screen->logicalDotsPerInch()) != kLargeFontDpi) return;
  ShowMessage(Message(kMsgLargeFonts), TUserDlg::Buttons::Ok, TUserDlg::icInformation);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setWidget(takeCentralWidget());
  setCentralWidget(scroll);
}

void TMainForm::WarnOfReplacedMessages() {
  const QString& file = messages_.ReplacedFile();
  // An empty name means the messages were not replaced. Comparing with replacedMessagesShown_
  // warns once per file even when the messages are loaded again.
  if (file.isEmpty() || file == replacedMessagesShown_) return;
  replacedMessagesShown_ = file;
  // Native separators show "C:/a/b" as "C:\a\b" on Windows.
  ShowMessage(Message(kMsgReplacedMessages).replace(QLatin1String("%s"), QDir::toNativeSeparators(file)),
              TUserDlg::Buttons::Ok, TUserDlg::icWarning);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // showEvent also fires on each restore; opened_ limits the steps below to the first showing.
  if (opened_) return;
  opened_ = true;
  FitToScreen();
  ApplyFont();
  const QScreen* screen = this->screen();
  // When SchemeForDepth would choose another scheme for this screen's colour depth, the grey
  // colours are used for this run only; settings_.colorScheme itself is not changed here.
  if (screen && SchemeForDepth(settings_.colorScheme, screen->depth()) != settings_.colorScheme) {
    colours_ = SchemeColours(kGreyScheme, colours_, colours_);
    ApplyColours();
  }
  // Tabs 0, 1 and 2 are the personal, business and other pages.
  controls_.pages->setTabVisible(0, settings_.showPersonal);
  controls_.pages->setTabVisible(1, settings_.showBusiness);
  controls_.pages->setTabVisible(2, settings_.showOther);
  RunFieldChangeReactions();
  // Attaching runs RecordChanged once, so the mark light and the record position are right before
  // the data open.
  AttachDataChangeHandler();
  searchPanel_->ApplySavedMode();
  sortMenu_->SetSortIndex(settings_.sortIndex);
  OpenData();
}

void TMainForm::OpenData() {
  // Both the data module and the open window must be attached first; otherwise the data stay
  // closed.
  if (!datMod_ || !openWindow_) return;
  const StartDataFolder start = ChooseStartDataFolder(*this, *openWindow_, aliasName_, SystemFolderBrowser());
  dataFolder_ = start.folder;
  aliasIndex_ = start.aliasIndex;
  controls_.statusFolder->setText(dataFolder_);
  // The windows take the saved language; the window's own share of the
  // change runs once here, and for every later change from the menu.
  languageMenu_->ApplySaved();
  // If any step throws, the rest are skipped and dataConnected_ stays false, so the start checks
  // below do not run.
  ShowingErrors([this] {
    RunLanguageWork(settings_.language);
    filterMenu_->RestoreKeptFilter();
    datMod_->ConnectDataFolder(dataFolder_, programFolder_);
    dataConnected_ = true;
    RebuildDataMenus();
  });
  languageMenu_->OnChangeLang = [this](const QString& language) { RunLanguageWork(language); };
  // Runs even when connecting failed; its own errors are shown, and the status bar is cleared if
  // the query is inactive.
  RebuildQuery();
  if (dataConnected_) RunStartChecks();
}

void TMainForm::RebuildQuery() {
  if (!datMod_) return;
  ShowingErrors([this] { datMod_->RebuildQuery(view_); });
  ShowRecordPosition();
}

void TMainForm::RebuildAndReturn() {
  RebuildQuery();
  // rememberedRecord_ is 0 for a new record or none, so there is nothing to find.
  if (rememberedRecord_ < 1 || !datMod_->Query.Active()) return;
  RunOnQuery([this](TVdbQuery& query) { query.Locate("ZIndex", {FieldValue(int64_t{rememberedRecord_})}); });
}

QString TMainForm::Message(int number) const { return messages_.GetMessageText(static_cast<unsigned char>(number)); }

// Returns what Execute returns; the edit cycle treats 0 as the first answer of a Yes/No question.
int TMainForm::ShowMessage(const QString& text, TUserDlg::Buttons buttons, TUserDlg::Icon icon) {
  messageBox_->PrepareMessage(text, buttons, icon);
  return messageBox_->Execute();
}

void TMainForm::PlaySound(int number) { sounds_->Play(number); }

void TMainForm::SetStatusText(StatusPanel panel, const QString& text) {
  switch (panel) {
    case StatusPanel::Record: controls_.statusRecord->setText(text); break;
    case StatusPanel::Folder: controls_.statusFolder->setText(text); break;
    case StatusPanel::Filter: controls_.statusFilter->setText(text); break;
  }
}

// The number is the record's ZIndex, not its row: ZIndex 12 in a query of 250 rows shows the
// message text followed by "12 / 250".
void TMainForm::ShowRecordPosition() {
  if (!datMod_ || !datMod_->Query.Active()) {
    controls_.statusRecord->clear();
    return;
  }
  const TVdbQuery& query = datMod_->Query;
  controls_.statusRecord->setText(messages_.GetMessageText(kMsgRecordPosition) +
                                  QString::number(CurrentRecordNumber()) + QStringLiteral(" / ") +
                                  QString::number(query.RecordCount()));
}

void TMainForm::BringToFront() {
  // Clears only the minimised bit, so a maximised window stays maximised.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

// A failed post or a failed save is shown, and the window still closes, since the base closeEvent
// accepts.
void TMainForm::closeEvent(QCloseEvent* event) {
  // What was typed in edit mode is kept, as moving to another record would keep it.
  RunOnQuery([](TVdbQuery& query) {
    if (query.Active() && query.State() != dsBrowse) query.Post();
  });
  // The kept filter is the one in force now.
  settings_.filterCondition = QString::fromStdString(view_.filterCondition);
  settings_.markCondition = QString::fromStdString(view_.markCondition);
  ShowingErrors(
      [this] { settings_.SaveAtClose(log_, programFolder_ + QString::fromLatin1(kLogFileName), SettingsFile()); });
  QMainWindow::closeEvent(event);
}

// Errors bypass messageBox_ and use a plain Qt dialog titled like the window.
void TMainForm::ShowError(const QString& text) { QMessageBox::critical(this, windowTitle(), text); }

}  // namespace vesk
