/*
 * Implements the search panel: a mode list, a text edit and a tab bar with one blank tab followed
 * by A to Z. All three lead to Search, which Locates in the data module's query on the current
 * mode's column, by prefix and ignoring case, then plays a sound when the settings ask for one.
 * Choosing a mode also stores it in the settings. For modes 0 to 2 it also switches the list's
 * name order, the edit colours and the shown page, all found by object name in the main window.
 */
#include "ui/main/SearchPanel.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>
#include <exception>

#include "engine/components/DatabaseError.h"
#include "ui/main/MainWindowServices.h"
#include "ui/widgets/TDBListGrid.h"

namespace vesk {

namespace {

constexpr std::array<const char*, SearchPanel::kModeCount> kSearchColumns = {
    "LName", "FName", "Company", "CreationDate", "Country", "HPhone", "WPhone", "MPhone"};

// The search list's entries; entry 3 and the ones after it stand for modes 5 to 7.
constexpr std::array<const char*, 6> kEntries = {"par nom",           "par prénom",
                                                 "par société",       "par tél. domicile",
                                                 "par tél. professionnel", "par tél. mobile"};
constexpr int kFirstPhoneEntry = 3;
constexpr int kPhoneEntryOffset = 2;  // modes 3 and 4 have no entry
constexpr int kVisibleEntries = 7;

constexpr int kTabWidth = 19;
constexpr int kLetterCount = 26;

// Colour 11859964 of the edits the search mode works on.
const QColor kSearchedEditColor(252, 247, 180);

constexpr int kSoundFound = 1001;
constexpr int kSoundNotFound = 1002;

// Entries 0 to 2 are modes 0 to 2; later entries skip modes 3 and 4. For example, entry 4
// (professional phone) gives mode 6.
int ModeOfEntry(int position) { return position < kFirstPhoneEntry ? position : position + kPhoneEntryOffset; }

// -1 for the modes without an entry.
int EntryOfMode(int mode) {
  if (mode >= 0 && mode < kFirstPhoneEntry) return mode;
  // The inverse of ModeOfEntry. Mode 7 gives entry 5. Mode 3 gives 1, below kFirstPhoneEntry, so
  // -1. Mode 8 gives 6, past the end, so -1.
  const int entry = mode - kPhoneEntryOffset;
  return entry >= kFirstPhoneEntry && entry < static_cast<int>(kEntries.size()) ? entry : -1;
}

// Whether `text` can be a value of `field`: a part of a date typed so far
// cannot, and then simply matches nothing.
bool CanHold(const TField& field, const std::string& text) {
  // Empty text and string or memo columns always pass. Other types are tried through
  // ToNativeValue, and a text it rejects with EDatabaseError makes Search report not found instead
  // of showing an error.
  if (text.empty() || field.DataType() == ftString || field.DataType() == ftMemo) return true;
  try {
    (void)ToNativeValue(field.DataType(), text, field.FieldName());
    return true;
  } catch (const EDatabaseError&) {
    return false;
  }
}

void PaintEdit(QWidget* edit, bool searched) {
  if (edit == nullptr) return;
  QPalette colours = edit->palette();
  // Unhighlighting restores the application palette's Base colour for this edit, not the edit's
  // own earlier colour.
  colours.setColor(QPalette::Base, searched ? kSearchedEditColor : QApplication::palette(edit).color(QPalette::Base));
  edit->setPalette(colours);
}

}  // namespace

SearchPanel::SearchPanel(MainWindowServices& services, QWidget* parent)
    : QGroupBox(QStringLiteral("Rechercher"), parent), services_(services) {
  setObjectName(QStringLiteral("PnRechercher"));

  combo_ = new QComboBox(this);
  combo_->setObjectName(QStringLiteral("SearchCombo"));
  for (const char* entry : kEntries) combo_->addItem(QString::fromUtf8(entry));
  combo_->setMaxVisibleItems(kVisibleEntries);
  // -1 shows no entry until ApplySavedMode runs or the user picks one.
  combo_->setCurrentIndex(-1);

  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("SearchEdit"));

  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("TabControl1"));
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  tabs_->setUsesScrollButtons(false);
  tabs_->setElideMode(Qt::ElideNone);
  tabs_->setStyleSheet(QStringLiteral("QTabBar::tab { width: %1px; padding: 2px 0px; }").arg(kTabWidth));
  // The blank tab 0 shifts the letters, so a letter's tab index is letter - 'A' + 1. Choosing tab
  // 0 runs Search with empty text.
  tabs_->addTab(QString());
  for (int i = 0; i < kLetterCount; ++i) tabs_->addTab(QString(QChar(u'A' + i)));

  // The Tab key passes over the three controls.
  for (QWidget* control : {static_cast<QWidget*>(combo_), static_cast<QWidget*>(edit_), static_cast<QWidget*>(tabs_)}) {
    control->setFocusPolicy(Qt::ClickFocus);
  }

  auto* fields = new QHBoxLayout;
  fields->addWidget(combo_);
  fields->addWidget(edit_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(tabs_);

  connect(combo_, &QComboBox::activated, this, &SearchPanel::EntryChosen);
  // Every keystroke searches with the whole text typed so far; the result is dropped.
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) { (void)Search(text); });
  connect(tabs_, &QTabBar::currentChanged, this, &SearchPanel::TabChosen);
  // A click on the tab already selected searches again.
  connect(tabs_, &QTabBar::tabBarClicked, this, [this](int index) {
    if (index >= 0 && index == tabs_->currentIndex()) TabChosen(index);
  });
}

void SearchPanel::SetSearchMode(int mode) {
  // Out-of-range modes return before the column or the setting changes.
  if (mode < 0 || mode >= kModeCount) return;
  searchColumn_ = QString::fromLatin1(kSearchColumns[static_cast<size_t>(mode)]);
  services_.Settings().searchMode = mode;
  switch (mode) {
    case 0:
    case 1:
      ApplyNamesFirst(true);
      HighlightEdits(true, false);
      ShowPage("TSh_perso");
      break;
    case 2:
      ApplyNamesFirst(false);
      HighlightEdits(false, true);
      ShowPage("TSh_pro");
      break;
    // Modes 3 to 7 change only the column and the setting; name order, colours and page stay as
    // the last mode from 0 to 2 left them.
    default: break;
  }
}

void SearchPanel::ApplySavedMode() {
  const int mode = services_.Settings().searchMode;
  SetSearchMode(mode);
  // Modes 3 and 4 give -1, which leaves the list showing no entry.
  combo_->setCurrentIndex(EntryOfMode(mode));
}

void SearchPanel::SelectLetter(QChar letter) {
  const QChar upper = letter.toUpper();
  if (upper < u'A' || upper > u'Z') return;
  const int index = upper.unicode() - u'A' + 1;
  // setCurrentIndex emits currentChanged, which runs TabChosen. For a tab that is already current
  // nothing is emitted, so the search is run directly. Example: 'c' gives index 3.
  if (index == tabs_->currentIndex()) {
    TabChosen(index);
  } else {
    tabs_->setCurrentIndex(index);
  }
}

bool SearchPanel::Search(const QString& text) {
  TVdbQuery& query = services_.DataModule().Query;
  const std::string wanted = text.toStdString();
  const std::string column = searchColumn_.toStdString();
  bool found = false;
  // With the query inactive nothing is located and found stays false, but the not-found sound
  // still plays.
  if (query.Active()) {
    const TField* field = query.FindField(column);
    // Moving first posts a pending edit, which may fail.
    services_.ShowingErrors([&] {
      // Short-circuit: a missing column or an unconvertible text skips Locate. An exception from
      // Locate is shown by ShowingErrors, and found stays false.
      found = field != nullptr && CanHold(*field, wanted) &&
              query.Locate(column, {FieldValue(wanted)}, {.caseInsensitive = true, .partialKey = true});
    });
  }
  if (services_.Settings().soundFound) services_.PlaySound(found ? kSoundFound : kSoundNotFound);
  return found;
}

void SearchPanel::EntryChosen(int position) {
  SetSearchMode(ModeOfEntry(position));
  // If the edit held text, clearing it emits textChanged, which runs a search with empty text in
  // the new mode.
  edit_->clear();
  edit_->setFocus();
}

void SearchPanel::TabChosen(int index) {
  // currentChanged passes -1 when the bar has no current tab; that index is ignored.
  if (index >= 0) (void)Search(tabs_->tabText(index));
}

void SearchPanel::ApplyNamesFirst(bool namesFirst) {
  bool& current = services_.DataModule().Display.namesFirst;
  // Returning early when nothing changes spares the list a reread.
  if (current == namesFirst) return;
  current = namesFirst;
  // The list reads its display texts as it shows rows: have it read them again.
  if (auto* list = services_.Window().findChild<TDBListGrid*>(QStringLiteral("ListGrid"))) {
    list->SetDataField(list->DataField());
  }
}

void SearchPanel::HighlightEdits(bool names, bool company) {
  QWidget& window = services_.Window();
  PaintEdit(window.findChild<QWidget*>(QStringLiteral("LNameEdit")), names);
  PaintEdit(window.findChild<QWidget*>(QStringLiteral("FNameEdit")), names);
  PaintEdit(window.findChild<QWidget*>(QStringLiteral("CompanyEdit")), company);
}

void SearchPanel::ShowPage(const char* pageName) {
  auto* pages = services_.Window().findChild<QTabWidget*>(QStringLiteral("PC"));
  if (pages == nullptr) return;
  const int index = pages->indexOf(pages->findChild<QWidget*>(QString::fromLatin1(pageName)));
  // A missing page makes indexOf return -1. A hidden page is never switched to.
  if (index >= 0 && pages->isTabVisible(index)) pages->setCurrentIndex(index);
}

}  // namespace vesk
