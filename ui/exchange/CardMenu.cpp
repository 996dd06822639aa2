/*
 * Adds a business-card submenu to the File menu and an item to the list pop-up, and runs the two
 * jobs behind them. Creating writes cards from the form's query into the data folder's "VCard"
 * folder under a JobProgress window, then returns the query to where it was and reports the error,
 * the unnamed records and the cards written. Importing first posts any pending edit and reads the
 * chosen files into a VCardImport under progress. It then shows their preview through
 * ShowImportPreview, and only after acceptance stores the records and rebuilds the view.
 */
#include "ui/exchange/CardMenu.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QProgressDialog>

#include "data/VCardImport.h"
#include "data/VCardWriter.h"
#include "ui/exchange/F_ImportPreview.h"
#include "ui/main/FilterMenu.h"
#include "ui/main/MainForm.h"
#include "ui/widgets/Tag.h"

namespace vesk {

namespace {

constexpr int kMsgNoName = 52;            // a record without names gets no card
constexpr int kMsgChooseCategory = 53;    // choose the import category first
constexpr int kMsgNotACard = 54;          // the file is no card file
constexpr int kMsgNameExists = 55;        // a record of this name exists: import anyway?
constexpr int kMsgCardWritten = 145;      // "Carte de visite écrite"
constexpr int kMsgWritingCards = 169;     // progress: writing cards
constexpr int kMsgReadingCards = 170;     // progress: reading cards
constexpr int kMsgCardsWritten = 171;     // "Cartes de visite écrites : %s"
constexpr int kMsgRecordsWithoutName = 172;  // "Fiches sans nom ni prénom : %s"

// A progress window for one job, the user's cancel read at each report.
class JobProgress {
 public:
  // The range is 0..100 because Report turns counts into a percentage; with a minimum duration of
  // 400 ms, jobs that finish sooner never show the window, and window modality blocks only the
  // main form.
  JobProgress(TMainForm& form, const QString& text) : dialog_(text, form.Message(3), 0, 100, &form) {
    dialog_.setObjectName(QStringLiteral("CardProgress"));
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setMinimumDuration(400);
  }
  // True while the user has not cancelled.
  bool Report(qint64 done, qint64 total) {
    // With total 0 the bar stays where it is; for 3 done of 8 the bar shows 3*100/8 = 37. The
    // product is taken in qint64 before the cast to int.
    if (total > 0) dialog_.setValue(static_cast<int>(done * 100 / total));
    return !dialog_.wasCanceled();
  }

 private:
  QProgressDialog dialog_;
};

// The tag stored on the item is what the click handlers read back with Tag(item).
QAction* AddItem(QMenu& menu, const char* name, const QString& caption, int tag) {
  QAction* item = menu.addAction(caption);
  item->setObjectName(QString::fromLatin1(name));
  SetTag(item, tag);
  return item;
}

}  // namespace

CardMenu::CardMenu(TMainForm& form, QMenu& fileMenu, QMenu& listPopup, QObject* parent)
    : QObject(parent), form_(form) {
  // Leaves `before` at the last separator of the File menu, or nullptr when there is none, in
  // which case insertMenu appends the submenu at the end.
  const QList<QAction*> fileItems = fileMenu.actions();
  QAction* before = nullptr;
  for (QAction* item : fileItems)
    if (item->isSeparator()) before = item;
  auto* cards = new QMenu(QString::fromUtf8("Carte de &visite électronique"), &fileMenu);
  cards->setObjectName(QStringLiteral("MVcard"));
  fileMenu.insertMenu(before, cards);
  QMenu* create = cards->addMenu(QString::fromUtf8("&Créer"));
  create->setObjectName(QStringLiteral("MVcardCreate"));
  // Every create item calls the same handler with its own tag, so "avec fiche courante" and the
  // pop-up item (tag 0) write one record and "avec toutes fiches" (tag 1) writes the whole view.
  const auto createClick = [this](QAction* item) { connect(item, &QAction::triggered, this, [this, item] { MVcardCreateClick(Tag(item)); }); };
  createClick(AddItem(*create, "MVcardCurrent", QStringLiteral("avec fiche courante"), 0));
  createClick(AddItem(*create, "MVcardAll", QStringLiteral("avec toutes fiches"), 1));
  connect(AddItem(*cards, "MVcardImport", QStringLiteral("&Importer ..."), 0), &QAction::triggered, this,
          &CardMenu::MVcardImportClick);
  createClick(AddItem(listPopup, "MPopVcard", QStringLiteral("Carte de visite ..."), 0));
}

void CardMenu::MVcardCreateClick(int tag) {
  TDatMod& datMod = form_.DataModule();
  TVdbQuery& query = datMod.Query;
  // Tag 0 depends on Filters().CurrentRecordOnly(), which is paired with RestoreAfterCurrentRecord
  // below; when it returns false the click does nothing.
  if (tag == 0 && !form_.Filters().CurrentRecordOnly()) return;  // no record to write
  if (!query.Active()) return;
  // For tag 1 this bookmark brings the query back, after writing, to the record that was current,
  // provided it is still valid.
  const TBookmark place = query.GetBookmark();
  CardWriteResult result;
  {
    JobProgress progress(form_, form_.Message(kMsgWritingCards));
    form_.ShowingErrors([&] {
      const QString folder = QDir(form_.DataFolder()).filePath(QStringLiteral("VCard"));
      result = VCardWriter(query).WriteFiles(folder, form_.Settings().language == u"Magyar",
                                             [&](int done, int total) { return progress.Report(done, total); });
    });
  }
  if (tag == 0) {
    form_.Filters().RestoreAfterCurrentRecord();
  } else {
    form_.ShowingErrors([&] {
      if (query.BookmarkValid(place)) query.GotoBookmark(place);
    });
  }
  // Results are reported in this order: error, unnamed count, written count, and a single run can
  // show all three; for example, 2 unnamed records replace "%s" with "2".
  if (!result.error.isEmpty()) form_.ShowError(result.error);
  if (result.unnamed > 0) {
    form_.ShowMessage(form_.Message(kMsgNoName) + u'\n' + form_.Message(kMsgRecordsWithoutName).replace(QLatin1String("%s"), QString::number(result.unnamed)),
                      TUserDlg::Buttons::Ok, TUserDlg::icWarning);
  }
  if (result.written > 0) {
    // The same folder the writer was given, shown with the platform's separators.
    const QString folder = QDir(form_.DataFolder()).filePath(QStringLiteral("VCard"));
    form_.ShowMessage(form_.Message(kMsgCardWritten) + QLatin1String(": ") + result.lastCard + u'\n' +
                          form_.Message(kMsgCardsWritten).replace(QLatin1String("%s"), QString::number(result.written)) +
                          u'\n' + QDir::toNativeSeparators(folder),
                      TUserDlg::Buttons::Ok, TUserDlg::icInformation);
  }
}

void CardMenu::MVcardImportClick() {
  // Without an import category no file dialog opens; ImportFiles repeats the check because it is
  // public and can be called with a file list directly.
  if (form_.Settings().importCategory.isEmpty()) {
    form_.ShowMessage(form_.Message(kMsgChooseCategory), TUserDlg::Buttons::Ok, TUserDlg::icInformation);
    return;
  }
  const QString folder = QDir(form_.DataFolder()).filePath(QStringLiteral("VCards"));
  // Creates "VCards" if it is missing, so the dialog opens in an existing folder.
  QDir().mkpath(folder);
  const QStringList files =
      QFileDialog::getOpenFileNames(&form_, QString(), folder, QStringLiteral("vcard (*.vcf *.VCF)"));
  if (!files.isEmpty()) ImportFiles(files);
}

void CardMenu::ImportFiles(const QStringList& files) {
  if (form_.Settings().importCategory.isEmpty()) return;
  // The cards go straight to the address table: a pending change of the
  // current record is posted first, and the view is rebuilt afterwards.
  TVdbQuery& query = form_.DataModule().Query;
  // `posted` is what ShowingErrors returns; when it is false the import stops before any file is
  // read.
  const bool posted = form_.ShowingErrors([&] {
    if (query.Active() && query.State() != dsBrowse) query.Post();
  });
  if (!posted) return;
  VCardImport import(form_.DataModule());
  VCardImportOptions options;
  options.category = form_.Settings().importCategory;
  options.existing = ExistingName::Ask;
  // With ExistingName::Ask, this is consulted for a name that already exists; it imports the
  // record only when the message box returns 0.
  options.importExisting = [this](const QString& name) {
    return form_.ShowMessage(form_.Message(kMsgNameExists) + u'\n' + name, TUserDlg::Buttons::YesNo,
                             TUserDlg::icConfirmation) == 0;
  };
  bool read = false;
  {
    JobProgress progress(form_, form_.Message(kMsgReadingCards));
    form_.ShowingErrors([&] {
      read = import.Read(files, options, [&](qint64 done, qint64 total) { return progress.Report(done, total); });
    });
  }
  // A failed read is reported as "not a card" only when BadFile() is set; a read that fails
  // without it shows nothing more here.
  if (!read && import.BadFile()) {
    form_.ShowMessage(form_.Message(kMsgNotACard) + u'\n' + import.Error(), TUserDlg::Buttons::Ok, TUserDlg::icError);
  } else if (read && ShowImportPreview(&form_, import.Preview())) {
    JobProgress progress(form_, form_.Message(kMsgReadingCards));
    bool stored = false;
    form_.ShowingErrors([&] {
      stored = import.Store([&](qint64 done, qint64 total) { return progress.Report(done, total); });
    });
    // The view is rebuilt after Store whether it succeeded or not; a Store failure is shown only
    // when Error() has text.
    if (!stored && !import.Error().isEmpty()) form_.ShowError(import.Error());
    form_.RebuildAndReturn();
  }
}

}  // namespace vesk
