/*
 * Tests the postal address layout both as a pure function and through the postal window over the
 * real main window. The preview function gets its columns through a lookup callback, here fed from
 * a map, so layouts can be checked without a database. The window tests add three contacts whose
 * option columns are set from a space-separated string, then open TF_Postal on the main form and
 * move between records with Locate followed by RecordChanged. They check that options change only
 * in edit mode, that the default button writes the current options to the settings, and that
 * applying options to all records stops at the first record that cannot be posted.
 */
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <vector>

#include "components/TWarningLight.h"
#include "data/MainQuery.h"
#include "engine/files/EngineError.h"
#include "tests/ui/main/MainFormFixture.h"
#include "ui/main/TF_Postal.h"
#include "ui/widgets/TDBCheckBox.h"
#include "ui/widgets/TDBRadioGroup.h"

namespace vesk {
namespace {

QStringList Preview(const PostalOptions& options, const std::map<QString, QString>& record) {
  // A column missing from the map reads as an empty QString, the same as an empty field.
  return PostalPreviewLines(options, [&record](const char* column) {
    const auto value = record.find(QString::fromLatin1(column));
    return value != record.end() ? value->second : QString();
  });
}

// Checks are civility, state and country; positions are name order, city/zip order, name/company
// choice and which address, with the fifth slot always 0.
PostalOptions Options(bool civil, bool state, bool country, int firstLast, int cityZip, int compName, int address) {
  PostalOptions options;
  options.checks = {civil, state, country};
  // The fifth position slot is always 0.
  options.positions = {firstLast, cityZip, compName, address, 0};
  return options;
}

// Each case gives one record's layout: the address splits on CRLF into two lines, Anglo-American
// puts "LYON RH  69001" on one line (two spaces before the zip), European puts the zip first and
// the state on its own line, and address choice 1 takes the B columns.
TEST(PostalPreview, LaysOutTheChosenAddressAsTheOptionsSay) {
  const std::map<QString, QString> record{{"Title", "M."},
                                          {"FName", "Jean"},
                                          {"LName", "DUPONT"},
                                          {"Company", "Acme"},
                                          {"Address", "12 rue X\r\nBât. B"},
                                          {"City", "LYON"},
                                          {"State", "RH"},
                                          {"Zip", "69001"},
                                          {"Country", "France"},
                                          {"BAddress", "1 quai Y"},
                                          {"BCity", "PARIS"},
                                          {"BState", "IDF"},
                                          {"BZip", "75001"},
                                          {"BCountry", "France"}};
  const struct {
    const char* name;
    PostalOptions options;
    QStringList lines;
  } cases[] = {
      {"Anglo-American with state and country",
       Options(true, true, true, 1, 1, 0, 0),
       {"M. Jean DUPONT", "12 rue X", "Bât. B", "LYON RH  69001", "France"}},
      {"European puts the state on a line of its own",
       Options(false, true, false, 0, 0, 0, 0),
       {"DUPONT Jean", "12 rue X", "Bât. B", "69001 LYON", "RH"}},
      {"name and company over the work address",
       Options(false, false, false, 1, 0, 2, 1),
       {"Jean DUPONT", "Acme", "1 quai Y", "75001 PARIS"}},
      {"company only", Options(true, false, false, 1, 0, 1, 1), {"Acme", "1 quai Y", "75001 PARIS"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Preview(c.options, record), c.lines) << c.name;

  // Civility without a title still leaves its blank; an empty address adds no line.
  EXPECT_EQ(Preview(Options(true, false, false, 1, 0, 0, 0), {{"FName", "Ann"}, {"LName", "LEE"}, {"Zip", "1"}}),
            QStringList({" Ann LEE", "1 "}));
}

// The column order here is the order of the values in WithOptions strings and of the text
// StoredOptions builds.
constexpr const char* kOptionColumns[] = {"OpCivil",   "OpState",    "OpCountry",     "OpFirstLast",
                                          "OpCityZip", "OpCompName", "AddressIsHome", "OpOnePhone"};

class PostalWindowTest : public testing::MainFormTest {
 protected:
  // `options`: OpCivil OpState OpCountry OpFirstLast OpCityZip OpCompName AddressIsHome OpOnePhone.
  static testing::Contact WithOptions(testing::Contact contact, const char* options) {
    // The string's values are split on single spaces and go to kOptionColumns by position, so it
    // holds at most eight values.
    const QStringList values = QString::fromLatin1(options).split(u' ');
    for (int i = 0; i < values.size(); ++i) contact[kOptionColumns[i]] = values[i].toStdString();
    return contact;
  }

  // abel and brun are in Amis and cole is in Travail; abel's options are civility on, first-last
  // order and European city line.
  void SetUp() override {
    AddContacts({WithOptions({{"LName", "abel"},
                              {"FName", "Ann"},
                              {"Category", "Amis"},
                              {"City", "LYON"},
                              {"Zip", "69001"},
                              {"State", "RH"}},
                             "true false false 1 0 0 0 1"),
                 WithOptions({{"LName", "brun"}, {"Category", "Amis"}}, "false true true 0 1 2 1 2"),
                 WithOptions({{"LName", "cole"}, {"Category", "Travail"}}, "false true false 0 1 1 1 1")});
    Start();
    // The window is created with the main form as its Qt parent; the callback records each attach
    // flag it is given, in order.
    postal = new TF_Postal(
        Form(), [this](bool attached) { attachments.push_back(attached); }, &Form());
    postal->ShowFor();
    GoTo("abel");
  }

  void GoTo(const char* lastName) {
    // The postal window is told of the move explicitly after Locate; a failed locate ends only
    // this helper, not the test.
    ASSERT_TRUE(Data().Query.Locate("LName", {FieldValue(std::string(lastName))}));
    postal->RecordChanged();
  }
  template <typename T>
  T* Control(const char* name) {
    return postal->findChild<T*>(QString::fromLatin1(name));
  }
  void ClickItem(const char* group, int item) { Control<TDBRadioGroup>(group)->Button(item)->click(); }
  QString PreviewText() { return Control<QPlainTextEdit>("M_Preview")->toPlainText(); }
  bool LightOn() { return Control<TWarningLight>("WL")->On(); }
  std::string Column(const char* field) { return Data().Query.FieldByName(field).AsString(); }

  // Options columns of every address, by last name, read from the table itself.
  std::map<std::string, std::string> StoredOptions() {
    // Reads the table directly instead of the main query, so only posted values are seen.
    TVdbTable table;
    table.SetDatabaseName(dataFolder.toStdString());
    table.SetTableName("GAddress");
    table.Open();
    std::map<std::string, std::string> stored;
    for (table.First(); !table.Eof(); table.Next()) {
      std::string options;
      for (const char* field : kOptionColumns) {
        // Each value is followed by a space, giving strings like "True False False 1 0 0 0 1 ".
        options += table.FieldByName(field).AsString() + ' ';
      }
      stored[table.FieldByName("LName").AsString()] = options;
    }
    return stored;
  }

  TF_Postal* postal = nullptr;
  std::vector<bool> attachments;
};

TEST_F(PostalWindowTest, ShowsTheCurrentRecordAndChangesItOnlyInEditMode) {
  EXPECT_TRUE(postal->isVisible());
  EXPECT_TRUE(postal->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(postal->isModal());
  EXPECT_TRUE(Control<TDBCheckBox>("CB_Civil")->isChecked());
  // Name order 1 comes from abel's OpFirstLast of 1.
  EXPECT_EQ(Control<TDBRadioGroup>("RG_Nom")->ItemIndex(), 1);
  // Civility on with an empty title: the line starts with the blank.
  EXPECT_EQ(PreviewText(), QStringLiteral(" Ann abel\n69001 LYON"));

  // Read mode: clicks leave the record and the window as they were.
  Control<TDBCheckBox>("CB_Civil")->click();
  // In read mode neither the check box nor the radio group changes the record, the query stays in
  // browse state, and the box stays checked.
  ClickItem("RG_Code", 1);
  EXPECT_EQ(Column("OpCivil"), "True");
  EXPECT_EQ(Column("OpCityZip"), "0");
  EXPECT_EQ(Data().Query.State(), dsBrowse);
  EXPECT_TRUE(Control<TDBCheckBox>("CB_Civil")->isChecked());

  Control<QPushButton>("B_Edit")->click();
  ASSERT_TRUE(Form().EditMode());
  // Anglo-American brings the state onto the city line; European takes it off.
  ClickItem("RG_Code", 1);
  EXPECT_EQ(Column("OpCityZip"), "1");
  EXPECT_EQ(Column("OpState"), "True");
  EXPECT_EQ(PreviewText(), QStringLiteral(" Ann abel\nLYON RH  69001"));
  // Going back to European clears OpState; checking the state box again puts RH on a line of its
  // own.
  ClickItem("RG_Code", 0);
  EXPECT_EQ(Column("OpState"), "False");
  Control<TDBCheckBox>("CB_Etat")->click();
  EXPECT_EQ(PreviewText(), QStringLiteral(" Ann abel\n69001 LYON\nRH"));

  // The window follows the main window's record.
  GoTo("brun");
  // The index 2 values come from brun's own option columns, so the controls reload on the record
  // change.
  EXPECT_EQ(Control<TDBRadioGroup>("RG_NomSoc")->ItemIndex(), 2);
  EXPECT_EQ(Control<TDBRadioGroup>("RG_OnePhone")->ItemIndex(), 2);
}

TEST_F(PostalWindowTest, DefaultSavesTheOptionsForNewRecordsAndLightsTheLight) {
  // The light is on only while the current record's options equal the saved defaults.
  EXPECT_FALSE(LightOn()) << "the shipped defaults differ from abel's options";
  // The default button stores abel's options under [Postal] and in the form's settings.
  Control<QPushButton>("B_Defaut")->click();
  EXPECT_TRUE(LightOn());
  const IniFile ini = Settings();
  EXPECT_TRUE(ini.ReadBool("Postal", "civil", false));
  EXPECT_FALSE(ini.ReadBool("Postal", "state", true));
  EXPECT_EQ(ini.ReadString("Postal", "firstlast", {}), "1");
  EXPECT_EQ(ini.ReadString("Postal", "cityzip", {}), "0");
  EXPECT_EQ(ini.ReadString("Postal", "onephone", {}), "1");
  EXPECT_EQ(Form().Settings().postalFirstLast, "1");
  EXPECT_TRUE(Form().Settings().postalCivil);

  // brun's options differ from the new defaults, so the light goes off, and it comes back on at
  // abel; changing one option in edit mode turns it off again.
  GoTo("brun");
  EXPECT_FALSE(LightOn());
  GoTo("abel");
  EXPECT_TRUE(LightOn());
  Control<QPushButton>("B_Edit")->click();
  ClickItem("RG_OnePhone", 2);
  EXPECT_FALSE(LightOn());
}

TEST_F(PostalWindowTest, ApplyToAllWritesEveryRecordOfTheViewEvenInAComputedSortOrder) {
  // Only abel and brun pass the Amis filter, and ordering by City takes a sort that no index
  // gives.
  Form().View().filterCondition = CategoryFilterCondition("Amis");
  Form().View().sortColumn = "City";  // no index gives this order
  Form().RebuildQuery();
  GoTo("abel");
  const std::string untouched = StoredOptions()["cole"];

  // Button 0 answers the confirmation box that the apply button opens.
  AnswerNextMessage(0);
  Control<QPushButton>("B_ApplyToAll")->click();
  EXPECT_EQ(lastMessage, Form().Message(139));
  // The callback is first called with false and then with true, once each.
  EXPECT_EQ(attachments, (std::vector<bool>{false, true}));
  EXPECT_FALSE(Form().EditMode());
  EXPECT_EQ(Form().View().sortColumn, "City");

  // abel's options as the table returns them, boolean columns spelled True and False.
  const std::string applied = "True False False 1 0 0 0 1 ";
  std::map<std::string, std::string> stored = StoredOptions();
  EXPECT_EQ(stored["abel"], applied);
  EXPECT_EQ(stored["brun"], applied);
  // cole is outside the filtered view, so its columns stay as they were.
  EXPECT_EQ(stored["cole"], untouched) << "outside the view";
}

TEST_F(PostalWindowTest, ApplyToAllStopsAtARecordThatCannotBePosted) {
  TVdbQuery& query = Data().Query;
  const TDataSet::Event beforePost = query.BeforePost;
  // Posting brun throws a lock failure; every other record goes on to the handler that was set
  // before.
  query.BeforePost = [&](TDataSet& dataSet) {
    if (dataSet.FieldByName("LName").AsString() == "brun") throw EVdbEngineError(VDB_RECLOCKFAILED, {});
    if (beforePost) beforePost(dataSet);
  };
  // With no filter all three records are in the view; cole's options are the ones applied.
  GoTo("cole");
  const std::map<std::string, std::string> before = StoredOptions();

  CloseNextError();
  Control<QPushButton>("B_ApplyToAll")->click();
  EXPECT_FALSE(lastError.isEmpty());
  const std::map<std::string, std::string> stored = StoredOptions();
  // abel comes before brun in the view, so it was posted with cole's options before the failure.
  EXPECT_EQ(stored.at("abel"), before.at("cole")) << "posted before the failure";
  EXPECT_EQ(stored.at("brun"), before.at("brun"));
  EXPECT_EQ(stored.at("cole"), before.at("cole")) << "never reached";
  // The window is usable again: handler back, read mode, no edit left open.
  EXPECT_EQ(attachments, (std::vector<bool>{false, true}));
  EXPECT_FALSE(Form().EditMode());
  EXPECT_EQ(query.State(), dsBrowse);
  EXPECT_FALSE(Data().AddressSource.AutoEdit());
}

}  // namespace
}  // namespace vesk
