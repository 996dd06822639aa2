// The parts of the main window that live in files of their own, and how the
// window wires them: the search panel and the sort, filter, language,
// business-card and data-location menus, the postal window, and the language-change work that
// runs through all of them.

#include <QAbstractButton>
#include <QAction>
#include <QBoxLayout>
#include <QDialog>
#include <QMenu>

#include "app/LanguageChange.h"
#include "ui/exchange/CardMenu.h"
#include "ui/main/DataLocationMenu.h"
#include "ui/main/FilterIndicators.h"
#include "ui/main/FilterMenu.h"
#include "ui/main/LanguageMenu.h"
#include "ui/main/MainForm.h"
#include "ui/main/SearchPanel.h"
#include "ui/main/SortMenu.h"
#include "ui/main/TF_Open.h"
#include "ui/main/TF_Path.h"
#include "ui/main/TF_Postal.h"
#include "ui/widgets/TDBListGrid.h"
#include "ui/widgets/TGradBtn.h"

namespace vesk {

namespace {

// The steps of a change of language that touch the main window's parts and
// the data module.
class WindowLanguage : public LanguageHooks {
 public:
  WindowLanguage(TDatMod& datMod, std::function<void()> lookupTablesPointed, std::function<void()> rebuildMenus,
                 std::function<void()> messagesReloaded)
      : datMod_(datMod),
        lookupTablesPointed_(std::move(lookupTablesPointed)),
        rebuildMenus_(std::move(rebuildMenus)),
        messagesReloaded_(std::move(messagesReloaded)) {}

  void PointLookupTables(QChar letter) override {
    datMod_.PointLookupTables(letter);
    lookupTablesPointed_();
  }
  void RebuildLanguageTexts() override { rebuildMenus_(); }
  void MessagesReloaded() override { messagesReloaded_(); }

 private:
  TDatMod& datMod_;
  std::function<void()> lookupTablesPointed_;
  std::function<void()> rebuildMenus_;
  std::function<void()> messagesReloaded_;
};

void PlaceIn(QWidget* place, QWidget* part) { place->layout()->addWidget(part); }

// Shows the window named `name` modally, as the windows of the program are
// shown; those still to come show what they are.
void ShowWindow(QWidget& mainForm, const char* name) {
  if (auto* window = mainForm.findChild<QDialog*>(QString::fromLatin1(name))) window->exec();
}

}  // namespace

void TMainForm::CreateParts() {
  searchPanel_ = new SearchPanel(*this, controls_.searchPanel);
  PlaceIn(controls_.searchPanel, searchPanel_);
  OnAltLetter = [this](QChar letter) { searchPanel_->SelectLetter(letter); };
  sortMenu_ = new SortMenu(*this, *controls_.sortMenu, *controls_.showMenu, controls_.listGrid, this);
  filterIndicators_ = new FilterIndicators(controls_.filterIndicators);
  PlaceIn(controls_.filterIndicators, filterIndicators_);
  filterMenu_ = new FilterMenu(*this, *controls_.filterMenu, *filterIndicators_, *controls_.editButton, this);
  filterMenu_->OpenRequestEditor = [this](const QString&, int) { ShowWindow(*this, "F_Request"); };
  filterMenu_->OpenMailingListWindow = [this](int) { ShowWindow(*this, "F_MailList"); };
  languageMenu_ = new LanguageMenu(*this, *controls_.languageMenu, this);
  cardMenu_ = new CardMenu(*this, *controls_.fileMenu, *controls_.listPopup, this);

  // The lookup lists and the default country are edited in the options window.
  QMenu* lists = controls_.optionsMenu->addMenu(QStringLiteral("&Editer"));
  lists->setObjectName(QStringLiteral("MOptionsEdit"));
  const auto addOptionsItem = [this](QMenu& menu, const char* name, const char* caption) {
    QAction* item = menu.addAction(QString::fromUtf8(caption));
    item->setObjectName(QString::fromLatin1(name));
    connect(item, &QAction::triggered, this, [this] { ShowWindow(*this, "F_Options"); });
  };
  addOptionsItem(*lists, "MOptionsCat", "&Catégories");
  addOptionsItem(*lists, "MOptionsPays", "&Pays");
  addOptionsItem(*lists, "MOptionsTitres", "C&ivilités");
  addOptionsItem(*controls_.optionsMenu, "MChPays", "Pays par &défaut");

  QAction* tips = controls_.helpMenu->addAction(QStringLiteral("&Aide rapide ..."));
  tips->setObjectName(QStringLiteral("MQuickHelp"));
  connect(tips, &QAction::triggered, this, [this] {
    if (auto* window = findChild<QDialog*>(QStringLiteral("F_Tips"))) window->show();
  });
  QAction* about = controls_.helpMenu->addAction(QStringLiteral("A &propos ..."));
  about->setObjectName(QStringLiteral("MAbout"));
  connect(about, &QAction::triggered, this, [this] { ShowWindow(*this, "AboutBox"); });
}

void TMainForm::AttachWindows(TF_Postal& postal, TF_Path& path, TF_Open& open) {
  openWindow_ = &open;
  DataFolderHooks hooks;
  hooks.SetDataFolder = [this](const QString& folder, int aliasIndex) {
    dataFolder_ = folder;
    aliasIndex_ = aliasIndex;
  };
  hooks.ResetFilterAndMarks = [this] { filterMenu_->ResetFilterAndMarks(); };
  hooks.RebuildDataMenus = [this] {
    filterMenu_->RebuildCategoryMenu();
    filterMenu_->RebuildRequestMenu();
    filterMenu_->RebuildMailingListMenu();
  };
  locationMenu_ = new DataLocationMenu(*this, *controls_.locationMenu, path, std::move(hooks), this);

  for (const char* name : {"SB_Postal", "SB_Postal2"}) {
    auto* button = findChild<QAbstractButton*>(QString::fromLatin1(name));
    connect(button, &QAbstractButton::clicked, this, [this, &postal] {
      if (settings_.soundTick) PlaySound(1000);
      postal.ShowFor();
    });
  }
  AddRecordChangedHandler([&postal] {
    if (postal.isVisible()) postal.RecordChanged();
  });
}

void TMainForm::RebuildDataMenus() {
  locationMenu_->Rebuild();
  filterMenu_->RebuildCategoryMenu();
  filterMenu_->RebuildRequestMenu();
  filterMenu_->RebuildMailingListMenu();
}

void TMainForm::RunLanguageWork(const QString& language) {
  WindowLanguage window(
      *datMod_,
      [this] {
        // The category menu lists the new language's table once the data are open.
        if (dataConnected_) filterMenu_->RebuildCategoryMenu();
      },
      [this] {
        if (dataConnected_) RebuildDataMenus();
        controls_.listGrid->viewport()->update();  // the list names of unnamed records are messages
      },
      [this] {
        // Texts built from messages follow the messages just loaded (the
        // kept filter's are shown once the data are open).
        if (dataConnected_) filterMenu_->RetranslateTexts();
        ShowEditMode(view_.editMode);
        ShowRecordPosition();
      });
  FaqItemLanguage faq(*controls_.faqAction);
  RunLanguageChange(programFolder_, language, messages_, {&window, &faq});
  WarnOfReplacedMessages();
}

}  // namespace vesk
