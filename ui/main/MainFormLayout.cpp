/*
 * Builds every widget, menu, popup and status label of the main window in one pass and returns a
 * MainFormControls record with the pieces other code fills or wires. LayoutBuilder::Build fills
 * its c_ record step by step. Menus and popups come first, because the list grid and every data
 * control capture c_.listPopup or c_.editPopup when they are made. Then come the header, the
 * search row, a splitter of list panel and record area, and the status bar. Edits, memos and
 * lookups keep their field name in a "dataField" property and are gathered into lists, which
 * BindMainFormControls later walks to attach them to the address data source.
 */
#include "ui/main/MainFormLayout.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/TWarningLight.h"
#include "ui/main/HeaderPicture.h"
#include "ui/widgets/TDBEdit.h"
#include "ui/widgets/TDBListGrid.h"
#include "ui/widgets/TDBLookupComboBox.h"
#include "ui/widgets/TDBMemo.h"
#include "ui/widgets/TDBNavigator.h"
#include "ui/widgets/TGradBtn.h"
#include "ui/widgets/Tag.h"

namespace vesk {

namespace {

// Minimum widths of the status-bar labels; a label with stretch 0 may grow to twice its minimum,
// so the record label spans 150 to 300 pixels.
constexpr int kStatusRecordWidth = 150;
constexpr int kStatusFolderWidth = 300;
constexpr int kStatusFilterWidth = 50;
constexpr int kSpacing = 6;
// Fixed height that Memo gives every memo; the comment memo turns it back into a minimum so that
// it can grow.
constexpr int kMemoHeight = 58;

// Command tags that CommandClick tells apart.
constexpr int kTagQuit = 0;
constexpr int kTagInsert = 1;
constexpr int kTagEdit = 3;
constexpr int kTagCancel = 5;
constexpr int kTagDelete = 12;

// Object names and field names are plain ASCII C strings, so Latin-1 decoding is enough; captions
// that carry accents go through fromUtf8 in Caption instead.
QString Latin(const char* text) { return QString::fromLatin1(text); }

// Sets the Qt object name and hands back the same pointer with its static type kept, so a widget
// can be created, named and stored in one expression.
template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(Latin(name));
  return object;
}

// Naming wrappers for the menu bar: each adds the menu or action with Qt's own call and then names
// it.
QMenu* AddMenu(QMenuBar* bar, const char* name, const QString& caption) { return Named(bar->addMenu(caption), name); }

QMenu* AddSubmenu(QMenu* menu, const char* name, const QString& caption) { return Named(menu->addMenu(caption), name); }

QAction* AddItem(QMenu* menu, const char* name, const QString& caption) {
  return Named(menu->addAction(caption), name);
}

// An empty panel another part of the window fills through its layout.
QWidget* Placeholder(QWidget* parent, const char* name) {
  // Margins are zero so that whatever is later added to this layout reaches the panel's edges.
  auto* panel = Named(new QWidget(parent), name);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  return panel;
}

// Rows of caption, control and optional button, in one or more column
// groups side by side.
class FormGrid {
 public:
  // The grid becomes the panel's layout and is owned by the panel. Rows are 4 pixels apart and
  // columns kSpacing apart.
  explicit FormGrid(QWidget* panel) : grid_(new QGridLayout(panel)) {
    grid_->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
    grid_->setHorizontalSpacing(kSpacing);
    grid_->setVerticalSpacing(4);
  }

  QGridLayout* Grid() const { return grid_; }
  // Continues in the column group `group`, from its first row.
  void StartGroup(int group) {
    base_ = group * 4;
    row_ = 0;
    if (group > 0) grid_->setColumnMinimumWidth(base_ - 1, 12);
    grid_->setColumnStretch(base_ + 1, 1);
  }
  // A null caption still uses up a row, leaving the caption cell empty. The caption becomes the
  // control's buddy. The button is optional and sits left-aligned in the group's third column.
  void Add(QLabel* caption, QWidget* control, QWidget* button = nullptr) {
    if (caption) {
      caption->setBuddy(control);
      grid_->addWidget(caption, row_, base_, Qt::AlignRight | Qt::AlignVCenter);
    }
    grid_->addWidget(control, row_, base_ + 1);
    if (button) grid_->addWidget(button, row_, base_ + 2, Qt::AlignLeft);
    ++row_;
  }
  // rowCount covers every group placed so far, so the stretch lands on the first row below the
  // tallest group and pushes all rows to the top.
  void AddStretch() { grid_->setRowStretch(grid_->rowCount(), 1); }

 private:
  QGridLayout* grid_;
  int base_ = 0;
  int row_ = 0;
};

// Used once, as a temporary, by BuildMainFormLayout. It gathers pointers into c_ and returns a
// copy, so nothing wired here may capture the builder itself.
class LayoutBuilder {
 public:
  explicit LayoutBuilder(QMainWindow& window) : window_(window) {}

  // Order matters: BuildPopups must run before any Edit, Memo, Lookup or list grid, because
  // SharePopup and the list grid's handler copy the popup pointers when they are made.
  MainFormControls Build() {
    BuildMenus();
    BuildPopups();
    auto* central = new QWidget(&window_);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    c_.header = Named(new HeaderPicture(central), "ImgHeader");
    column->addWidget(c_.header);
    column->addWidget(BuildSearchRow(central));

    auto* splitter = Named(new QSplitter(Qt::Horizontal, central), "SplitterMain");
    // Neither side can be dragged shut. With stretch factors 0 and 1, extra width goes to the
    // record area. The list starts at 250 pixels and the record area at 700.
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(BuildListPanel(splitter));
    splitter->addWidget(BuildRecordArea(splitter));
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({250, 700});
    column->addWidget(splitter, 1);
    window_.setCentralWidget(central);
    BuildStatusBar();
    return c_;
  }

 private:
  // The sort, filter, language, location and help menus get no items here; they are handed out
  // through c_ for other code to fill.
  void BuildMenus() {
    QMenuBar* bar = window_.menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    c_.fileMenu = AddMenu(bar, "MFichier", QStringLiteral("&Fichier"));
    c_.locationMenu = AddSubmenu(c_.fileMenu, "MLocation", QStringLiteral("&Emplacement des données"));
    c_.fileMenu->addSeparator();
    c_.exportTextAction = AddItem(c_.fileMenu, "MExportExcel", QStringLiteral("E&xporter comme texte ..."));
    SetTag(c_.exportTextAction, 1);
    c_.importTextAction = AddItem(c_.fileMenu, "MImport", QStringLiteral("&Importer un fichier texte ..."));
    c_.fileMenu->addSeparator();
    c_.quitAction = AddItem(c_.fileMenu, "MQuitter", QStringLiteral("&Quitter"));
    SetTag(c_.quitAction, kTagQuit);
    c_.sortMenu = AddMenu(bar, "MTri", QStringLiteral("&Tri"));
    c_.filterMenu = AddMenu(bar, "MFiltres", QStringLiteral("Fi&ltres"));
    c_.phoneMenu = AddMenu(bar, "MAppel", QStringLiteral("T&éléphone"));
    c_.progPhoneAction = AddItem(c_.phoneMenu, "MProgPhone", QStringLiteral("Programmer l'appel rapide ..."));
    c_.emailMenu = AddMenu(bar, "MEmail", QStringLiteral("E-&mail"));
    c_.progEmailAction = AddItem(c_.emailMenu, "MProgEmail", QStringLiteral("Programmer l'appel rapide ..."));
    // Both quick-call setup items start disabled; nothing here turns them on again.
    c_.progPhoneAction->setEnabled(false);
    c_.progEmailAction->setEnabled(false);
    c_.optionsMenu = AddMenu(bar, "MOptions", QStringLiteral("&Options"));
    c_.languageMenu = AddSubmenu(c_.optionsMenu, "MLangue", QStringLiteral("&Langue"));
    c_.faqAction = AddItem(c_.optionsMenu, "M_Faq", QStringLiteral("Questions fréquentes (site web)"));
    c_.helpMenu = AddMenu(bar, "MAide", QStringLiteral("&Aide"));
  }

  void BuildPopups() {
    c_.listPopup = Named(new QMenu(&window_), "ListPopup");
    c_.showMenu = AddSubmenu(c_.listPopup, "MAfficher", QStringLiteral("&Afficher"));
    c_.popExportText = AddItem(c_.listPopup, "PopExportExcel", QStringLiteral("Exporter comme texte ..."));
    // The popup's export entry has tag 0 and the File menu's has tag 1, so the two entries carry
    // different tags.
    SetTag(c_.popExportText, 0);
    c_.editPopup = Named(new QMenu(&window_), "PopupM");
    c_.popEdit = AddItem(c_.editPopup, "PopM_Edit", QStringLiteral("Mode édition"));
    // The default action is drawn in bold by Qt and is the one triggered when the popup's default
    // is used.
    c_.editPopup->setDefaultAction(c_.popEdit);
    c_.editPopup->addSeparator();
    c_.popCut = AddItem(c_.editPopup, "PopM_Couper", QStringLiteral("Cou&per"));
    c_.popCopy = AddItem(c_.editPopup, "PopM_Copier", QStringLiteral("&Copier"));
    c_.popPaste = AddItem(c_.editPopup, "PopM_Coller", QStringLiteral("Co&ller"));
  }

  // The search placeholder takes all spare width (stretch 1). The navigator's group box keeps its
  // own size and stays at the top of the row.
  QWidget* BuildSearchRow(QWidget* parent) {
    auto* row = Named(new QWidget(parent), "Pn_Search_Row");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kSpacing, 4, kSpacing, 4);
    layout->setSpacing(kSpacing);
    c_.searchPanel = Placeholder(row, "PnSearch");
    layout->addWidget(c_.searchPanel, 1);
    auto* browse = Named(new QGroupBox(QStringLiteral("Parcourir"), row), "GB_Browse");
    auto* browseLayout = new QHBoxLayout(browse);
    browseLayout->setContentsMargins(kSpacing, 2, kSpacing, 4);
    c_.navigator = Named(new TDBNavigator(browse), "DBNavigator");
    browseLayout->addWidget(c_.navigator);
    layout->addWidget(browse, 0, Qt::AlignTop);
    return row;
  }

  QWidget* BuildListPanel(QWidget* parent) {
    c_.listPanel = Named(new QWidget(parent), "PnList");
    c_.listPanel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(c_.listPanel);
    // No right margin, so the list meets the splitter handle directly.
    layout->setContentsMargins(kSpacing, kSpacing, 0, kSpacing);
    layout->setSpacing(4);
    c_.filterIndicators = Placeholder(c_.listPanel, "PnFilterIndicators");
    layout->addWidget(c_.filterIndicators);
    c_.listGrid = Named(new TDBListGrid(c_.listPanel), "ListGrid");
    c_.listGrid->setMinimumWidth(170);
    // CustomContextMenu makes Qt emit customContextMenuRequested instead of showing its own menu.
    c_.listGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The builder is gone when the menus open: the handlers hold the controls themselves.
    QObject::connect(c_.listGrid, &QWidget::customContextMenuRequested, c_.listGrid,
                     [list = c_.listGrid, popup = c_.listPopup](const QPoint& at) {
                       // The requested point is relative to the grid's viewport, so it is mapped
                       // through the viewport to get screen coordinates. Using the grid as the
                       // connection context ends the link when the grid is destroyed.
                       popup->popup(list->viewport()->mapToGlobal(at));
                     });
    layout->addWidget(c_.listGrid, 1);
    return c_.listPanel;
  }

  // Top to bottom: name panel, tab pages, category panel and command row. Only the pages frame has
  // stretch, so it takes any extra height.
  QWidget* BuildRecordArea(QWidget* parent) {
    auto* area = Named(new QWidget(parent), "Pn_Record");
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BuildTopPanel(area));
    c_.pages = Named(new QTabWidget(area), "PC");
    c_.pages->setTabPosition(QTabWidget::South);
    c_.pages->setDocumentMode(false);
    BuildPersonalPage();
    BuildBusinessPage();
    BuildOtherPage();
    auto* pagesFrame = new QWidget(area);
    auto* pagesLayout = new QVBoxLayout(pagesFrame);
    pagesLayout->setContentsMargins(kSpacing, 0, kSpacing, 0);
    pagesLayout->addWidget(c_.pages);
    layout->addWidget(pagesFrame, 1);
    layout->addWidget(BuildBottomPanel(area));
    layout->addWidget(BuildCommandRow(area));
    return area;
  }

  // Two column groups: last name and title on the left, first name and full heading on the right.
  // The last name is shown in bold.
  QWidget* BuildTopPanel(QWidget* parent) {
    c_.topPanel = Named(new QWidget(parent), "Pn_Top");
    c_.topPanel->setAutoFillBackground(true);
    FormGrid form(c_.topPanel);
    form.StartGroup(0);
    c_.lastName = Edit(c_.topPanel, "LNameEdit", "LName");
    QFont bold = c_.lastName->font();
    bold.setBold(true);
    c_.lastName->setFont(bold);
    form.Add(Caption(c_.topPanel, "Lbl_LName", "Nom"), c_.lastName);
    // The lookup stores a pointer to the TDatMod member and not a data source, because no data
    // module exists yet; BindMainFormControls resolves it.
    c_.title = Lookup(c_.topPanel, "TitleCombo", "Title", &TDatMod::TitleSource, "Title");
    form.Add(Caption(c_.topPanel, "Lbl_Title", "Civilté"), c_.title);
    form.StartGroup(1);
    form.Add(Caption(c_.topPanel, "Lbl_FName", "Prénom"), Edit(c_.topPanel, "FNameEdit", "FName"));
    c_.fullTitle = Edit(c_.topPanel, "FullTitleEdit", "FullTitle");
    // Switches off the trim-on-exit that Edit turns on for every edit.
    c_.fullTitle->SetTrimOnExit(false);
    form.Add(Caption(c_.topPanel, "Lbl_FullTitle", "En-tête"), c_.fullTitle);
    return c_.topPanel;
  }

  QWidget* AddPage(const char* name, const QString& caption) {
    auto* page = Named(new QWidget(c_.pages), name);
    c_.pages->addTab(page, caption);
    return page;
  }

  void BuildPersonalPage() {
    QWidget* page = AddPage("TSh_perso", QStringLiteral("&Personnel"));
    FormGrid form(page);
    form.StartGroup(0);
    c_.address = Memo(page, "AddressMemo", "Address");
    form.Add(Caption(page, "Lbl_Address", "Adresse"), c_.address, MemoButtons(page, "SB_AddressSize", "SB_Postal"));
    form.Add(Caption(page, "Lbl_Zip", "Code postal"), Edit(page, "ZipEdit", "Zip"));
    form.Add(Caption(page, "Lbl_City", "Ville"), UpperEdit(page, "CityEdit", "City"));
    form.Add(Caption(page, "Lbl_State", "Etat / Prov."), Edit(page, "ProvEdit", "State"));
    form.Add(Caption(page, "Lbl_Country", "Pays"),
             Lookup(page, "CountryCombo", "Country", &TDatMod::CountrySource, "Country"));
    // Never shown, but it is still added to memos, so it gets bound to the MAddress field like the
    // visible ones.
    Hidden(Memo(page, "ShadowMemo", "MAddress"));

    form.StartGroup(1);
    // The last argument is the button's tag: call buttons are numbered 0, 1, 2 across both pages
    // (home, mobile, work), as are e-mail buttons; fax buttons keep the default 0.
    ButtonRow(form, page, "HPhoneEdit", "HPhone", "Lbl_HPhone", "Tél. dom.", "BBHome", kCallButton, 0);
    ButtonRow(form, page, "MPhoneEdit", "MPhone", "Lbl_MPhone", "Tél. portable", "BBMobile", kCallButton, 1);
    ButtonRow(form, page, "FaxEdit", "Fax", "Lbl_Fax", "Fax", "BBFaxH", kFaxButton);
    ButtonRow(form, page, "Email1Edit", "Email1", "Lbl_Email1", "Email 1", "BB_Email1", kEmailButton, 0);
    ButtonRow(form, page, "Email2Edit", "Email2", "Lbl_Email2", "Email 2", "BB_Email2", kEmailButton, 1);
    UrlRow(form, page, "URLEdit", "URL", "Lbl_URL", "L_URL");
    form.AddStretch();
  }

  void BuildBusinessPage() {
    QWidget* page = AddPage("TSh_pro", QStringLiteral("Pr&ofessionnel"));
    FormGrid form(page);
    form.StartGroup(0);
    form.Add(Caption(page, "Lbl_Function", "Titre"), Edit(page, "TitleEdit", "Function"));
    form.Add(Caption(page, "Lbl_Role", "Rôle"), Edit(page, "RoleEdit", "Role"));
    c_.company = Edit(page, "CompanyEdit", "Company");
    form.Add(Caption(page, "Lbl_Company", "Société"), c_.company);
    c_.businessAddress = Memo(page, "BAddressMemo", "BAddress");
    form.Add(Caption(page, "Lbl_BAddress", "Adresse"), c_.businessAddress,
             MemoButtons(page, "SBBAddressSize", "SB_Postal2"));
    form.Add(Caption(page, "Lbl_BZip", "Code postal"), Edit(page, "BZipEdit", "BZip"));
    form.Add(Caption(page, "Lbl_BCity", "Ville"), UpperEdit(page, "BCityEdit", "BCity"));
    form.Add(Caption(page, "Lbl_BState", "Etat / Prov."), Edit(page, "BProvEdit", "BState"));
    form.Add(Caption(page, "Lbl_BCountry", "Pays"),
             Lookup(page, "BCountryCombo", "BCountry", &TDatMod::CountrySource, "Country"));
    Hidden(Memo(page, "BShadowMemo", "MBAddress"));

    form.StartGroup(1);
    ButtonRow(form, page, "WPhoneEdit", "WPhone", "Lbl_WPhone", "Tél. travail", "BBWork", kCallButton, 2);
    ButtonRow(form, page, "WFaxEdit", "WFax", "Lbl_WFax", "Fax travail", "BBFaxB", kFaxButton);
    ButtonRow(form, page, "WEmailEdit", "WEmail", "Lbl_WEmail", "Email", "BB_EmailB", kEmailButton, 2);
    UrlRow(form, page, "WURLEdit", "BURL", "Lbl_WURL", "L_WURL");
    form.AddStretch();
  }

  void BuildOtherPage() {
    QWidget* page = AddPage("TSh_divers", QStringLiteral("&Autres"));
    FormGrid form(page);
    form.StartGroup(0);
    auto* appointment = Edit(page, "AppointEdit", "Appointment");
    appointment->setToolTip(QStringLiteral("date format : MM/DD/YYYY"));
    c_.appointButton = Named(new QToolButton(page), "B_Appoint");
    c_.appointButton->setText(QStringLiteral("..."));
    c_.appointButton->setToolTip(QStringLiteral("Options date"));
    c_.appointButton->setEnabled(false);
    // The date-options button starts disabled; nothing in this file enables it.
    form.Add(Caption(page, "Lbl_Appointment", "Echéance"), appointment, c_.appointButton);

    auto* days = new QWidget(page);
    auto* daysRow = new QHBoxLayout(days);
    daysRow->setContentsMargins(0, 0, 0, 0);
    auto* daysEdit = Edit(days, "DaysEdit", "Days");
    daysEdit->setMaxLength(2);
    // At most two digits may be typed, and the width is the text width of "000" plus 14 pixels of
    // frame.
    daysEdit->setFixedWidth(daysEdit->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 14);
    daysRow->addWidget(daysEdit);
    daysRow->addWidget(Caption(days, "Lbl_DaysBefore", "jours avant"));
    daysRow->addStretch(1);
    form.Add(Caption(page, "Lbl_Days", "Alerter"), days);
    form.Add(Caption(page, "Lbl_AppNote", "Notes"), Edit(page, "AppNoteEdit", "AppNote"));
    auto* comment = Memo(page, "CommentMemo", "Comment");
    comment->setMinimumHeight(kMemoHeight);
    // Memo fixed the height at 58; a minimum of 58 and no maximum lets this memo grow. Row 3
    // (appointment, days, notes, comment) is the comment row, and its stretch gives it the extra
    // height.
    comment->setMaximumHeight(QWIDGETSIZE_MAX);
    form.Add(Caption(page, "Lbl_Comment", "Notes"), comment, SizeButton(page, "SpeedButton2"));
    form.Grid()->setRowStretch(3, 1);

    form.StartGroup(1);
    // After StartGroup(1), column 5 is group 1's stretched control column. The placeholder starts
    // at row 0 and spans 4 rows and 2 columns (5 and 6), beside all four rows of group 0.
    form.Grid()->addWidget(Placeholder(page, "PnCustomFields"), 0, 5, 4, 2);
  }

  QWidget* BuildBottomPanel(QWidget* parent) {
    c_.bottomPanel = Named(new QWidget(parent), "Pn_Bottom");
    c_.bottomPanel->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(c_.bottomPanel);
    row->setContentsMargins(kSpacing, kSpacing, kSpacing, 2);
    row->setSpacing(kSpacing);
    c_.category = Lookup(c_.bottomPanel, "CategoryCombo", "Category", &TDatMod::CategorySource, "Category");
    c_.category->setMinimumWidth(150);
    row->addWidget(Caption(c_.bottomPanel, "Lbl_Category", "Catégorie"));
    // Category gets twice the spare width of the creation date (stretch 2 against 1), and the date
    // never grows past 110 pixels.
    row->addWidget(c_.category, 2);
    row->addSpacing(12);
    auto* created = Edit(c_.bottomPanel, "CreatedEdit", "CreationDate");
    created->SetTrimOnExit(false);
    created->setMaximumWidth(110);
    row->addWidget(Caption(c_.bottomPanel, "Lbl_Created", "Création"));
    row->addWidget(created, 1);
    row->addSpacing(12);
    row->addWidget(Caption(c_.bottomPanel, "Lbl_Marked", "Marque"));
    c_.markedLight = Named(new TWarningLight(c_.bottomPanel), "WLMarked");
    c_.markedLight->setFixedSize(27, 25);
    c_.markedLight->SetFaceColorOn(Qt::green);
    // The off colour is the palette's button colour, so an unmarked record shows a light that
    // blends in with the buttons; green means marked.
    c_.markedLight->SetFaceColorOff(c_.markedLight->palette().color(QPalette::Button));
    row->addWidget(c_.markedLight);
    c_.markButton = Named(new QPushButton(QStringLiteral("±"), c_.bottomPanel), "Button2");
    c_.markButton->setToolTip(QStringLiteral("Marquer ou démarquer la fiche"));
    c_.markButton->setFixedSize(22, 22);
    row->addWidget(c_.markButton);
    return c_.bottomPanel;
  }

  QWidget* BuildCommandRow(QWidget* parent) {
    auto* row = Named(new QWidget(parent), "Pn_Commands");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    c_.commandPanel = Named(new QWidget(row), "PEdit");
    c_.commandPanel->setAutoFillBackground(true);
    auto* buttons = new QHBoxLayout(c_.commandPanel);
    buttons->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
    buttons->setSpacing(kSpacing);
    c_.editButton = Command(buttons, "B_Edit", "&Edition", kTagEdit);
    c_.insertButton = Command(buttons, "B_Insert", "&Nouveau", kTagInsert);
    c_.cancelButton = Command(buttons, "B_Cancel", "&Annuler", kTagCancel);
    c_.deleteButton = Command(buttons, "B_Delete", "&Supprimer", kTagDelete);
    // Only Edition starts enabled; insert, cancel and delete stay disabled until other code
    // enables them.
    c_.insertButton->setEnabled(false);
    c_.cancelButton->setEnabled(false);
    c_.deleteButton->setEnabled(false);
    buttons->addStretch(1);
    layout->addWidget(c_.commandPanel, 1);
    c_.fastPanel = Named(new QWidget(row), "Pn_Fast");
    c_.fastPanel->setAutoFillBackground(true);
    // Pn_Fast gets a layout but no widgets here; it is at least 80 pixels wide and is left for
    // other code to fill.
    c_.fastPanel->setMinimumWidth(80);
    auto* fast = new QHBoxLayout(c_.fastPanel);
    fast->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
    layout->addWidget(c_.fastPanel);
    return row;
  }

  void BuildStatusBar() {
    QStatusBar* bar = window_.statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    // Each label has a minimum width. With stretch 0 it is also capped at twice that width; with
    // stretch 1 it takes the rest of the bar. Example: the folder label is 300 to 600 pixels, and
    // the filter label fills what is left.
    const auto panel = [&](const char* name, int width, int stretch) {
      auto* label = Named(new QLabel(bar), name);
      label->setMinimumWidth(width);
      if (stretch == 0) label->setMaximumWidth(width * 2);
      bar->addWidget(label, stretch);
      return label;
    };
    c_.statusRecord = panel("StatusRecord", kStatusRecordWidth, 0);
    c_.statusFolder = panel("StatusFolder", kStatusFolderWidth, 0);
    c_.statusFilter = panel("StatusFilter", kStatusFilterWidth, 1);
  }

  // Controls.

  QLabel* Caption(QWidget* parent, const char* name, const char* text) {
    return Named(new QLabel(QString::fromUtf8(text), parent), name);
  }

  // Every data control shares the single edit popup. The popup pointer is copied at this moment,
  // and the point is mapped through the control itself, since these controls are not
  // viewport-based.
  void SharePopup(QWidget* control) {
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(control, &QWidget::customContextMenuRequested, control,
                     [control, popup = c_.editPopup](const QPoint& at) { popup->popup(control->mapToGlobal(at)); });
  }

  // The field name is parked in a dynamic "dataField" property because there is no data source
  // yet. BindMainFormControls reads it back from the edits list. Trim-on-exit is on by default.
  TDBEdit* Edit(QWidget* parent, const char* name, const char* field) {
    auto* edit = Named(new TDBEdit(parent), name);
    edit->setProperty("dataField", Latin(field));
    edit->SetTrimOnExit(true);
    SharePopup(edit);
    c_.edits.push_back(edit);
    return edit;
  }

  TDBEdit* UpperEdit(QWidget* parent, const char* name, const char* field) {
    TDBEdit* edit = Edit(parent, name, field);
    edit->SetCharCase(TDBEdit::CharCase::Upper);
    return edit;
  }

  // tabChangesFocus makes Tab move to the next control instead of typing a tab character. Every
  // memo gets the same fixed height.
  TDBMemo* Memo(QWidget* parent, const char* name, const char* field) {
    auto* memo = Named(new TDBMemo(parent), name);
    memo->setProperty("dataField", Latin(field));
    memo->setTabChangesFocus(true);
    memo->setFixedHeight(kMemoHeight);
    SharePopup(memo);
    c_.memos.push_back(memo);
    return memo;
  }

  static void Hidden(QWidget* widget) { widget->setVisible(false); }

  // Besides the field name, the binding record keeps the member pointer to the list source and the
  // key field. Both are applied only once a TDatMod instance is available.
  TDBLookupComboBox* Lookup(QWidget* parent, const char* name, const char* field, TDataSource TDatMod::*source,
                            const char* keyField) {
    auto* combo = Named(new TDBLookupComboBox(parent), name);
    combo->setProperty("dataField", Latin(field));
    SharePopup(combo);
    c_.lookups.push_back({combo, source, keyField});
    return combo;
  }

  QToolButton* SizeButton(QWidget* parent, const char* name) {
    auto* button = Named(new QToolButton(parent), name);
    // Uses the window style's standard maximise icon, so its look follows the platform style.
    button->setIcon(parent->style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    button->setToolTip(QStringLiteral("Agrandir"));
    button->setAutoRaise(true);
    return button;
  }

  // The enlarge button and the postal-layout button beside an address memo.
  QWidget* MemoButtons(QWidget* parent, const char* sizeName, const char* postalName) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(SizeButton(box, sizeName));
    auto* postal = Named(new QToolButton(box), postalName);
    postal->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    postal->setToolTip(QStringLiteral("Configurer adresse postale"));
    postal->setAutoRaise(true);
    column->addWidget(postal);
    // The stretch keeps both buttons together at the top of the tall memo row.
    column->addStretch(1);
    return box;
  }

  // A button beside a field that acts on its text (call, write, fax); its
  // action is wired by the part that owns it.
  QToolButton* ActionButton(QWidget* parent, const char* name, const QString& glyph, const QString& hint, int tag) {
    auto* button = Named(new QToolButton(parent), name);
    button->setText(glyph);
    button->setToolTip(hint);
    // At least 28 pixels wide so that a single glyph still gives a usable click target.
    button->setMinimumWidth(28);
    SetTag(button, tag);
    return button;
  }

  // What the button beside a telephone, fax or e-mail field shows, how it
  // follows the field, and the list of buttons it joins (none for faxes).
  struct FieldButton {
    const char16_t* glyph;
    const char* hint;
    FollowRule rule;
    // Points to the vector in MainFormControls that collects this kind of button; it is null for
    // faxes, which ButtonRow then leaves out of any list.
    std::vector<QWidget*> MainFormControls::*group;
  };
  static constexpr FieldButton kCallButton{u"☎", "Appeler", FollowRule::NotEmpty, &MainFormControls::callButtons};
  static constexpr FieldButton kFaxButton{u"℻", "Lancer gestionnaire fax", FollowRule::NotEmpty, nullptr};
  // E-mail buttons follow the Writable rule, while call and fax buttons follow NotEmpty.
  static constexpr FieldButton kEmailButton{u"✉", "Nouveau message", FollowRule::Writable,
                                            &MainFormControls::emailButtons};

  // Adds one grid row of caption, edit and action button. It records the pair in followers with
  // the kind's rule and, when the kind names a group, adds the button to that list in c_.
  void ButtonRow(FormGrid& form, QWidget* page, const char* name, const char* field, const char* label,
                 const char* caption, const char* buttonName, const FieldButton& kind, int tag = 0) {
    TDBEdit* edit = Edit(page, name, field);
    QToolButton* button =
        ActionButton(page, buttonName, QString::fromUtf16(kind.glyph), QString::fromUtf8(kind.hint), tag);
    form.Add(Caption(page, label, caption), edit, button);
    c_.followers.push_back({edit, button, kind.rule});
    if (kind.group) (c_.*kind.group).push_back(button);
  }

  void UrlRow(FormGrid& form, QWidget* page, const char* name, const char* field, const char* label,
              const char* linkName) {
    TDBEdit* edit = Edit(page, name, field);
    // Drawn as a link; the web part opens the address on a click.
    auto* link = Named(new QLabel(QStringLiteral("Ouvrir"), page), linkName);
    QFont underlined = link->font();
    underlined.setUnderline(true);
    link->setFont(underlined);
    QPalette blue = link->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 0xCC));
    link->setPalette(blue);
    form.Add(Caption(page, label, "Site web"), edit, link);
    // The link label follows its edit under the Link rule, the same way ButtonRow pairs edits with
    // buttons.
    c_.followers.push_back({edit, link, FollowRule::Link});
  }

  TGradBtn* Command(QHBoxLayout* row, const char* name, const char* caption, int tag) {
    // Parented to commandPanel, so the command panel must already exist when this runs.
    auto* button = Named(new TGradBtn(QString::fromUtf8(caption), c_.commandPanel), name);
    button->setMinimumSize(100, 28);
    SetTag(button, tag);
    row->addWidget(button);
    return button;
  }

  QMainWindow& window_;
  MainFormControls c_;
};

}  // namespace

// The builder dies at the end of this expression. The widgets live on because each is parented,
// directly or indirectly, to the window, and the returned record holds non-owning pointers to
// them.
MainFormControls BuildMainFormLayout(QMainWindow& window) { return LayoutBuilder(window).Build(); }

// Must follow BuildMainFormLayout. The list grid, navigator and every collected edit, memo and
// lookup are bound to the one AddressSource, and the list shows CompName. Each lookup's stored
// member pointer is applied to this datMod to find its list source, and the stored key field is
// converted from Latin-1.
void BindMainFormControls(const MainFormControls& controls, TDatMod& datMod) {
  TDataSource* source = &datMod.AddressSource;
  controls.listGrid->SetDataSource(source);
  controls.listGrid->SetDataField(QStringLiteral("CompName"));
  controls.navigator->SetDataSource(source);
  for (TDBEdit* edit : controls.edits) {
    edit->SetDataSource(source);
    edit->SetDataField(edit->property("dataField").toString());
  }
  for (TDBMemo* memo : controls.memos) {
    memo->SetDataSource(source);
    memo->SetDataField(memo->property("dataField").toString());
  }
  for (const LookupBinding& lookup : controls.lookups) {
    lookup.combo->SetDataSource(source);
    lookup.combo->SetDataField(lookup.combo->property("dataField").toString());
    lookup.combo->SetKeyField(Latin(lookup.keyField));
    lookup.combo->SetListSource(&(datMod.*lookup.listSource));
  }
}

}  // namespace vesk
