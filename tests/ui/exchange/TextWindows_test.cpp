// The text export and import windows on the real program, offscreen.
#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "ui/exchange/F_ImportPreview.h"
#include "ui/exchange/TF_Excel.h"
#include "ui/exchange/TF_ImportText.h"
#include "ui/main/FilterMenu.h"
#include "ui/main/MainFormFixture.h"

namespace vesk {
namespace {

// Reaches the text export and import windows as children of the started main form, and answers
// their modal dialogs from a timer.
class TextWindowsTest : public testing::MainFormTest {
 protected:
  // The timer has no parent, so the fixture deletes it itself.
  ~TextWindowsTest() override { delete answering_; }

  TF_Excel& Export() { return *Form().findChild<TF_Excel*>("F_Excel"); }
  TF_ImportText& Import() { return *Form().findChild<TF_ImportText*>("F_ImportText"); }

  // Answers every modal box that opens: the preview goes on, each message
  // box takes the next of `buttons` (0 once they are used up); the texts are
  // kept in `messages`. `onProgress` runs while a job's progress box exists.
  void AnswerModals(std::vector<int> buttons, std::function<void(QProgressDialog&)> onProgress = {}) {
    delete answering_;
    // Each call replaces the previous answerer, and the button list is captured by value, so every
    // timer starts from its own list.
    answering_ = new QTimer;
    answering_->setInterval(10);
    // mutable lets the lambda pop from its own copy of buttons on each tick.
    QObject::connect(answering_, &QTimer::timeout, [this, buttons, onProgress]() mutable {
      if (onProgress)
        if (auto* progress = Form().findChild<QProgressDialog*>()) onProgress(*progress);
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* preview = qobject_cast<F_ImportPreview*>(modal)) {
        preview->accept();
      } else if (auto* box = qobject_cast<TUserDlg*>(modal)) {
        messages.append(box->Lines().join(u'\n'));
        box->done(buttons.empty() ? 0 : buttons.front());
        if (!buttons.empty()) buttons.erase(buttons.begin());
      }
    });
    answering_->start();
  }

  // Runs `steps` inside the export window opened by `item`.
  void WithExportWindow(QAction* item, const std::function<void(TF_Excel&)>& steps) {
    // The window runs modally once triggered, so the steps are queued to run from inside its event
    // loop, and reject then closes it so that trigger returns.
    QTimer::singleShot(0, [this, steps] {
      steps(Export());
      Export().reject();
    });
    item->trigger();
  }

  QString Written(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
  }
  void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // Reads a column straight from the GAddress table in the data folder, in the table's own order,
  // independent of the form's view.
  std::vector<std::string> Column(const char* field) {
    TVdbTable table;
    table.SetDatabaseName(dataFolder.toStdString());
    table.SetTableName("GAddress");
    table.Open();
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next()) values.push_back(table.FieldByName(field).AsString());
    return values;
  }
  void SelectField(int row) {
    auto* fields = Import().findChild<QListWidget*>("LB_Fields");
    fields->setCurrentRow(row);
    fields->item(row)->setSelected(true);
  }

  QStringList messages;
  QTimer* answering_ = nullptr;
};

TEST_F(TextWindowsTest, ThePopUpExportsTheCurrentRecordAndPutsTheFilterBack) {
  AddContacts({{{"LName", "Alpha"}, {"Category", "Amis"}},
               {{"LName", "Beta"}, {"Category", "Amis"}},
               {{"LName", "Gamma"}, {"Category", "Autres"}}});
  Start();
  // Filtering to Amis leaves Alpha and Beta, and Last moves to Beta, the record the pop-up export
  // must write.
  Form().View().filterCondition = "Category = 'Amis'";
  Form().RebuildQuery();
  Data().Query.Last();
  const QString path = programFolder + "one.txt";
  WithExportWindow(Form().Controls().popExportText, [&](TF_Excel& window) {
    EXPECT_TRUE(window.findChild<QPushButton*>("B_Export")->isEnabled()) << "tabulation at each show";
    window.findChild<QListWidget*>("ListBox1")->item(0)->setSelected(true);
    window.B_AddClick();
    window.AskFileName = [&](QWidget&) { return path; };
    window.B_SaveClick();
  });
  // Only the one selected field of the current record is written, with a CR LF line end. The
  // filter, the count and the position are all back afterwards.
  EXPECT_EQ(Written(path), "Beta\r\n");
  EXPECT_EQ(Form().View().filterCondition, "Category = 'Amis'");
  EXPECT_EQ(Data().Query.RecordCount(), 2);
  EXPECT_EQ(Data().Query.FieldByName("LName").AsString(), "Beta");
}

TEST_F(TextWindowsTest, NotesWithBreaksPercentTabsAndQuotesComeBackUnchanged) {
  // Each note holds something the quex format must encode: a CR LF pair, a percent sign, a tab,
  // double quotes, or a lone CR.
  const std::vector<std::string> notes{"a\r\nb", "10%", "x\ty", "say \"hi\"", "lone\rCR"};
  std::vector<testing::Contact> contacts;
  for (size_t i = 0; i < notes.size(); ++i)
    contacts.push_back({{"LName", "N" + std::to_string(i)}, {"Comment", notes[i]}});
  AddContacts(contacts);
  Start();
  const QString path = programFolder + "quex.txt";
  WithExportWindow(Form().Controls().exportTextAction, [&](TF_Excel& window) {
    window.AskFileName = [&](QWidget&) { return path; };
    window.B_ExportQuexClick();
  });
  const QString written = Written(path);
  // The expected forms show the encoding. A line break becomes %, and a value holding % or quotes
  // is quoted, with inner quotes doubled.
  EXPECT_TRUE(written.contains("\ta%b\r\n"));
  EXPECT_TRUE(written.contains("\t\"10%\"\r\n"));
  EXPECT_TRUE(written.contains("\t\"say \"\"hi\"\"\"\r\n"));
  EXPECT_TRUE(written.contains("\tlone%CR\r\n")) << "a lone CR is a line break too, and eats nothing";

  Import().show();
  Import().ChooseFile(path);
  // Two message boxes are expected during the import, both answered with button 0. The second must
  // be message 64 with the count 5.
  AnswerModals({0, 0});
  Import().ImportQuex();
  Import().hide();
  ASSERT_EQ(messages.size(), 2) << messages.join(" | ").toStdString();
  EXPECT_EQ(messages[1], Form().Message(64).replace("%s", "5"));
  const std::vector<std::string> stored = Column("Comment");
  // The five contacts are still there, so the table ends with ten rows, and the imported notes are
  // rows 5 to 9.
  ASSERT_EQ(stored.size(), 10u);
  for (size_t i = 0; i < notes.size(); ++i) {
    // A lone CR comes back as CR LF, the one note that is not returned byte for byte.
    const std::string expected = notes[i] == "lone\rCR" ? "lone\r\nCR" : notes[i];
    EXPECT_EQ(stored[i + 5], expected);
  }
  EXPECT_TRUE(Data().Query.Active()) << "the list is back";
  EXPECT_TRUE(Data().ChangeFlags.addresses);
}

TEST_F(TextWindowsTest, UnevenLinesAreToldAndCounted) {
  Start();
  const QString path = programFolder + "uneven.txt";
  // The lines have 3, 5 and 4 fields. The window reports this, writes each line number with its
  // field count to FieldCnt.txt, and offers one unassigned slot per field of the widest line.
  WriteFile(path, "a\tb\tc\r\n1\t2\t3\t4\t5\r\nw\tx\ty\tz\r\n");
  Import().show();
  AnswerModals({1});
  Import().ChooseFile(path);
  Import().hide();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0], Form().Message(65));
  EXPECT_EQ(Written(programFolder + "FieldCnt.txt"), "0 > 3\r\n1 > 5\r\n2 > 4\r\n");
  EXPECT_EQ(Import().Assignment(), QStringList(5, "-"));
}

TEST_F(TextWindowsTest, AReplaceWithABadLastLineOrACancelLeavesTheTable) {
  AddContacts({{{"LName", "Kept"}}});
  Start();
  const QString bad = programFolder + "bad.txt";
  WriteFile(bad, "Ann\t2001-01-01\r\nBob\t\r\nCid\t2001-02-30\r\n");
  Import().show();
  // Turns on replace mode, in which a failed import must still leave the existing record in place.
  Import().findChild<QAction*>("MReplace")->trigger();
  AnswerModals({1});  // the line without a date has one field: message 65
  Import().ChooseFile(bad);
  SelectField(0);
  Import().AssignColumn("LName");
  SelectField(1);
  Import().AssignColumn("Appointment");
  EXPECT_EQ(Import().Assignment(), QStringList({"LName", "Appointment"}));
  messages.clear();
  Import().MImportClick();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains("line 3, column 2 (Appointment): \"2001-02-30\"")) << messages[0].toStdString();
  EXPECT_EQ(Column("LName"), std::vector<std::string>{"Kept"});

  QByteArray many;
  // 5000 lines keep the import running long enough for the progress box to appear, so the answerer
  // can cancel it.
  for (int i = 0; i < 5000; ++i) many += "N" + QByteArray::number(i) + "\t\r\n";
  const QString big = programFolder + "big.txt";
  WriteFile(big, many);
  Import().ChooseFile(big);
  messages.clear();
  AnswerModals({0}, [](QProgressDialog& progress) { progress.cancel(); });
  Import().MImportClick();
  Import().hide();
  ASSERT_EQ(messages.size(), 2);
  // After the cancel the second message must be message 167, and the existing record is all that
  // remains.
  EXPECT_EQ(messages[1], Form().Message(167));
  EXPECT_EQ(Column("LName"), std::vector<std::string>{"Kept"});
}

}  // namespace
}  // namespace vesk
