/*
 * Drives the vCard menu entries and the vCard import of the main window inside the MainFormTest
 * fixture. AnswerAll sets up a repeating QTimer that answers modal dialogs, records each message
 * box's text and counts import previews, so calls that open dialogs and wait can return. Tests add
 * contacts, call Start, then trigger menu actions by object name. They check the files written to
 * the data folder's VCard subfolder, the messages shown, and the record count read back through a
 * separate TVdbTable.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "tests/ui/main/MainFormFixture.h"
#include "ui/exchange/CardMenu.h"
#include "ui/exchange/F_ImportPreview.h"
#include "ui/main/MainForm.h"

namespace vesk::testing {
namespace {

class CardMenuTest : public MainFormTest {
 protected:
  // Answers every message box with its first button and lets every import
  // preview go on (or not), keeping what they showed.
  void AnswerAll(bool importAfterPreview = true) {
    // Deleting the previous timer first keeps two answerers from acting on the same dialog.
    // QPointer makes this a no-op when there is none, or when the form that owns it has already
    // destroyed it.
    delete answering;
    answering = new QTimer(&Form());
    QObject::connect(answering, &QTimer::timeout, answering, [this, importAfterPreview] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<TUserDlg*>(modal)) {
        messages.append(box->Lines().join(u'\n'));
        // done ends the box's own event loop, so the blocked menu action can go on.
        box->done(0);
      } else if (auto* preview = qobject_cast<F_ImportPreview*>(modal)) {
        ++previews;
        preview->findChild<QPushButton*>(importAfterPreview ? "B_Import" : "B_Cancel")->click();
      }
    });
    // Polling every 20 ms is needed because the dialogs run modally inside the triggered action,
    // which blocks the test until something closes them.
    answering->start(20);
  }
  QStringList Cards() const { return QDir(dataFolder + "/VCard").entryList(QDir::Files, QDir::Name); }
  // Opens the table on its own rather than through the form's query, so the count is what the
  // table in the data folder holds, whatever the view shows.
  int StoredCount() {
    TVdbTable table;
    table.SetDatabaseName(dataFolder.toStdString());
    table.SetTableName("GAddress");
    table.Open();
    return table.RecordCount();
  }
  void Trigger(const char* item) { Form().findChild<QAction*>(item)->trigger(); }

  QPointer<QTimer> answering;
  QStringList messages;
  int previews = 0;
};

TEST_F(CardMenuTest, AllRecordsOrTheCurrentOneAreWrittenWithOneMessagePerRun) {
  // The third contact has only a company and no name. Only the two named contacts are expected as
  // files, and the first message must contain ': 1'.
  AddContacts({{{"LName", "Roux"}, {"FName", "Jean"}},
               {{"LName", "Abel"}, {"FName", "Anne"}},
               {{"Company", "Sans Nom SA"}}});
  Start();
  AnswerAll();
  Trigger("MVcardAll");
  EXPECT_EQ(Cards(), QStringList({"Anne Abel.vcf", "Jean Roux.vcf"}));
  ASSERT_EQ(messages.size(), 2);  // 52 once with the count, 145 once
  EXPECT_TRUE(messages[0].startsWith(Form().Message(52))) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains(": 1")) << messages[0].toStdString();
  EXPECT_TRUE(messages[1].startsWith(Form().Message(145))) << messages[1].toStdString();

  QDir(dataFolder + "/VCard").removeRecursively();
  messages.clear();
  // The filter and the current record are taken before the pop-up entry, so the checks below show
  // that writing the current card leaves both as they were.
  const std::string before = Form().View().filterCondition;
  const std::string current = Data().Query.FieldByName("LName").AsString();
  Trigger("MPopVcard");
  EXPECT_EQ(Cards().size(), 1);
  EXPECT_EQ(messages.size(), 1);
  EXPECT_EQ(Form().View().filterCondition, before);
  EXPECT_EQ(Data().Query.FieldByName("LName").AsString(), current);
}

TEST_F(CardMenuTest, ImportShowsThePreviewAndStoresOnlyWhenTheUserGoesOn) {
  AddContacts({{{"LName", "Roux"}, {"FName", "Jean"}}});
  Start();
  Form().Settings().importCategory = QStringLiteral("Amis");
  const QString file = dataFolder + "/two.vcf";
  QFile cards(file);
  ASSERT_TRUE(cards.open(QIODevice::WriteOnly));
  cards.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zola;Emile\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Abel;Anne\r\nBDAY:19800322\r\nEND:VCARD\r\n");
  cards.close();

  AnswerAll(false);
  // With previews cancelled, the preview still shows once for the two-card file, but nothing is
  // stored, and only the contact added before Start remains.
  Form().Cards().ImportFiles({file});
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(StoredCount(), 1);

  AnswerAll(true);
  Form().Cards().ImportFiles({file});
  // Going on stores both cards: one existing record plus two imported gives 3, and the form's
  // query sees them as well.
  EXPECT_EQ(StoredCount(), 3);
  EXPECT_EQ(Data().Query.RecordCount(), 3);  // the view shows them
}

TEST_F(CardMenuTest, ABadFileIsNamedAndNothingIsStored) {
  Start();
  Form().Settings().importCategory = QStringLiteral("Amis");
  const QString file = dataFolder + "/cut.vcf";
  QFile cards(file);
  ASSERT_TRUE(cards.open(QIODevice::WriteOnly));
  cards.write("BEGIN:VCARD\nVERSION:3.0\nN:Zola\n");
  cards.close();
  AnswerAll();
  Form().Cards().ImportFiles({file});
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(Form().Message(54))) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains("line 1")) << messages[0].toStdString();
  EXPECT_EQ(previews, 0);
  EXPECT_EQ(StoredCount(), 0);
}

}  // namespace
}  // namespace vesk::testing
