/*
 * Tests for language support. TranslationFile parses a translation ini into texts per window and
 * per object. LanguageRegistry scans a folder for this program's translation files. MessageList
 * holds numbered message lines and falls back to built-in message files. RunLanguageChange takes a
 * change of language through LanguageHooks receivers in a fixed order. Files are written into the
 * fixture's program folder, some as raw bytes to test Latin-1 and damaged UTF-8.
 */
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "app/LanguageChange.h"
#include "app/LanguageRegistry.h"
#include "app/MessageList.h"
#include "app/TranslationFile.h"

namespace vesk {
namespace {

using LanguagesTest = testing::ProgramFolderTest;

TEST_F(LanguagesTest, TranslationKeyFormsAndTheirMissingValueRules) {
  // Keys have the form object, a dot and a property, with Caption, Hint, Text, indexed Items,
  // Lines and Items[n].Text handled apart, and the names matched without case.
  const auto file = TranslationFile::Load(Write("English.ini",
                                                 "[Ident]\nLanguage=English\nIdName=vesk\n"
                                                 "[MainForm]\n"
                                                 "MAINFORM.caption=Address book\n"
                                                 "B_Edit.Caption=&Edit\n"
                                                 "B_Edit.Hint=\n"
                                                 "B_Edit.HINT=second wins not\n"
                                                 "RG_Sort.Items[0]=Name\n"
                                                 "RG_Sort.items[1]=\n"
                                                 "rg_sort.ITEMS[2]=Town\n"
                                                 "Memo1.Lines[0]=\n"
                                                 "Memo1.lines[2]=third\n"
                                                 "Tree.Items[1].Text=\n"
                                                 "SearchCombo.Text=Find\n"
                                                 "Gauge.Titulo=Title\n"
                                                 "Gauge.Unidade=unit\n"
                                                 "Odd.Colour=red\n"
                                                 "NoDot=1\n"
                                                 "[F_Options]\nB_OK.Caption=OK\n"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->IsLanguageFile());
  EXPECT_EQ(file->Language(), "English");

  // Find takes the window section and the object name, both matched without case. The window's own
  // caption sits under the object named after the window.
  const ObjectTranslation* window = file->Find("mainform", "MainForm");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->caption, "Address book");

  const ObjectTranslation* edit = file->Find("MainForm", "b_edit");
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->caption, "&Edit");
  EXPECT_EQ(edit->hint, std::nullopt);  // empty counts as missing, and only the first key counts

  const ObjectTranslation* group = file->Find("MainForm", "RG_Sort");
  ASSERT_TRUE(group);
  // The empty Items[1] is left out, and the other items keep their own indices.
  EXPECT_EQ(group->items, (std::map<int, QString>{{0, "Name"}, {2, "Town"}}));

  const ObjectTranslation* memo = file->Find("MainForm", "Memo1");
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->lines, (std::map<int, QString>{{0, ""}, {2, "third"}}));  // empty lines are set
  // Tree item texts keep empty values too.
  EXPECT_EQ(file->Find("MainForm", "Tree")->treeItems, (std::map<int, QString>{{1, ""}}));

  EXPECT_EQ(file->Find("MainForm", "SearchCombo")->text, "Find");
  // Other properties are kept under lower-cased names.
  EXPECT_EQ(file->Find("MainForm", "Gauge")->properties,
            (std::map<QString, QString>{{"titulo", "Title"}, {"unidade", "unit"}}));
  EXPECT_EQ(file->Find("F_Options", "B_OK")->caption, "OK");
  // B_Edit is only in the MainForm section, and F_Print is not a section, so both lookups find
  // nothing.
  EXPECT_EQ(file->Find("F_Options", "B_Edit"), nullptr);
  EXPECT_EQ(file->Find("F_Print", "B_OK"), nullptr);
}

TEST_F(LanguagesTest, RegistryTakesOnlyThisProgramsTranslationFiles) {
  // Only .ini files whose Ident section gives IdName VESK, in any case, plus a Language count.
  // other.ini has another IdName, nolang.ini has no Language, english.lng has the wrong extension,
  // and Vesk.ini has no Ident section.
  Write("Vesk.ini", "[Options]\nlanguage=Magyar\n");
  Write("magyar.INI", "[Ident]\nLanguage=Magyar\nIdName=VESK\n");
  Write("de.ini", "[ident]\nlanguage=Deutsch\nidname=Vesk\n");
  Write("other.ini", "[Ident]\nLanguage=Suomi\nIdName=OTHER\n");
  Write("nolang.ini", "[Ident]\nIdName=VESK\n");
  Write("english.lng", "[Ident]\nLanguage=English\nIdName=VESK\n");

  const LanguageRegistry registry = LanguageRegistry::Scan(Folder());
  ASSERT_EQ(registry.Languages().size(), 2u);
  EXPECT_EQ(registry.Languages()[0].name, "Deutsch");
  EXPECT_EQ(registry.Languages()[0].path, PathOf("de.ini"));
  EXPECT_EQ(registry.Languages()[1].name, "Magyar");
  EXPECT_TRUE(registry.MenuVisible());

  EXPECT_EQ(registry.Initial("Magyar")->name, "Magyar");
  // An unknown or empty saved name falls back to the first language of the list.
  EXPECT_EQ(registry.Initial("magyar")->name, "Deutsch");  // names match with case
  EXPECT_EQ(registry.Initial("")->name, "Deutsch");
  // A folder that does not exist gives no languages, no initial language and a hidden menu.
  EXPECT_EQ(LanguageRegistry::Scan(PathOf("none")).Initial("Magyar"), nullptr);
  EXPECT_FALSE(LanguageRegistry::Scan(PathOf("none")).MenuVisible());
}

TEST_F(LanguagesTest, MessagesAreLinesAndAnIndexBeyondTheEndIsAnError) {
  MessageList messages;
  // LoadFile reports failure by returning false, Load by throwing, and reading from an empty list
  // throws out_of_range.
  EXPECT_FALSE(messages.LoadFile(PathOf("absent.lng")));
  EXPECT_THROW(messages.Load(PathOf("absent.lng")), std::runtime_error);
  EXPECT_THROW((void)messages.GetMessageText(0), std::out_of_range);

  ASSERT_TRUE(messages.LoadFile(Write("Test.lng", "Oui\r\nNon\r\n\r\nSupprimer %s ?\r\n")));
  // The CRLF endings split the lines, and the empty third line counts as a message.
  EXPECT_EQ(messages.Count(), 4);
  EXPECT_EQ(messages.GetMessageText(0), "Oui");
  EXPECT_EQ(messages.GetMessageText(2), "");
  EXPECT_EQ(messages.GetMessageText(3), "Supprimer %s ?");
  try {
    (void)messages.GetMessageText(4);
    FAIL();
  } catch (const std::out_of_range& e) {
    // The message names the index that was asked for.
    EXPECT_STREQ(e.what(), "List index out of bounds (4)");
  }
  EXPECT_FALSE(messages.LoadFile(PathOf("absent.lng")));
  EXPECT_EQ(messages.GetMessageText(0), "Oui");  // a failed load keeps the list
}

TEST_F(LanguagesTest, ADamagedTranslationLineIsSkippedAndTheFileKeepsItsLanguage) {
  // This file has damaged bytes in the B_Edit hint, in the first B_New caption, in a section name
  // and in a last line. The sound Deutsch.ini and the all-Latin-1 Magyar.ini show that each file
  // is judged on its own.
  const QString french = WriteBytes("Français.ini",
                                    "[Ident]\nLanguage=Fran\xc3\xa7"
                                    "ais\nIdName=VESK\n"
                                    "[MainForm]\n"
                                    "B_Edit.Caption=\xc3\x89"
                                    "diter\n"
                                    "B_Edit.Hint=Modifier la fiche \xe9\n"
                                    "B_New.Caption=Nouv\xff\n"
                                    "B_New.Caption=Nouveau\n"
                                    "[F_\xff]\nB_OK.Caption=OK\n"
                                    "\xff\xfe\xc3(\n");
  WriteBytes("Deutsch.ini", "[Ident]\nLanguage=Deutsch\nIdName=VESK\n");
  // An 8-bit file of an older setup is no damaged file: it reads as Latin-1.
  WriteBytes("Magyar.ini",
             "[Ident]\nLanguage=Magyar\nIdName=VESK\n[MainForm]\nB_Edit.Caption=M\xf3"
             "dos\n");

  const LanguageRegistry registry = LanguageRegistry::Scan(Folder());
  ASSERT_NE(registry.Find("Français"), nullptr);
  EXPECT_EQ(registry.Find("Français")->path, french);

  const auto file = TranslationFile::Load(french);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Language(), "Français");
  EXPECT_EQ(file->Find("MainForm", "B_Edit")->caption, "Éditer");
  // The damaged hint is dropped rather than read as Latin-1, because the rest of the file is valid
  // UTF-8.
  EXPECT_EQ(file->Find("MainForm", "B_Edit")->hint, std::nullopt);
  EXPECT_EQ(file->Find("MainForm", "B_New")->caption, "Nouveau") << "a damaged line does not hide a later good one";
  // The section whose name was damaged cannot be found under the name that carries the replacement
  // character.
  EXPECT_EQ(file->Find(QStringLiteral("F_") + QChar(QChar::ReplacementCharacter), "B_OK"), nullptr);
  EXPECT_EQ(TranslationFile::Load(PathOf("Magyar.ini"))->Find("MainForm", "B_Edit")->caption, "Módos");

  // A damaged language name names no language.
  WriteBytes("Français.ini",
             "[Ident]\nLanguage=Fran\xe7"
             "ais\nIdName=VESK\n[MainForm]\nB_Edit.Caption=\xc3\x89"
             "diter\n");
  // Here the Latin-1 byte sits in the language name of an otherwise UTF-8 file, so the name is
  // damaged and the file counts as no language file.
  EXPECT_FALSE(TranslationFile::Load(french)->IsLanguageFile());
}

TEST_F(LanguagesTest, AMessageFileTooShortGivesWayToTheBuiltInMessagesOfItsLanguage) {
  struct Case {
    const char* file;
    QByteArray content;
    const char* builtIn;  // the built-in messages that stand in; null when the file is sound
  };
  const QByteArray complete = testing::NumberedMessages(MessageList::kMessagesUsed).toUtf8();
  // An empty file, a very short one or one cut before m150 is replaced whole by the built-in
  // messages of the language named by the file, and an unknown language such as Klingon falls back
  // to the French ones. A complete file stays as it is, even with an extra damaged line.
  const Case cases[] = {
      {"Français.lng", "", "Français"},
      {"Français.lng", "Oui\nNon\n", "Français"},
      {"Français.lng", complete.left(complete.lastIndexOf("m150")), "Français"},  // cut short
      {"English.lng", "", "English"},
      {"Klingon.lng", "", "Français"},
      {"Français.lng", complete, nullptr},
      {"Français.lng", complete + "\xff\n", nullptr},  // a damaged line keeps its place
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(c.content.size()) + " bytes");
    MessageList messages;
    const QString path = WriteBytes(c.file, c.content);
    messages.Load(path);
    if (c.builtIn == nullptr) {
      EXPECT_EQ(messages.ReplacedFile(), "");
      EXPECT_EQ(messages.GetMessageText(12), "France");
      continue;
    }
    EXPECT_EQ(messages.ReplacedFile(), path);
    MessageList builtIn;
    ASSERT_TRUE(builtIn.LoadFile(QStringLiteral(":/lang/") + QString::fromUtf8(c.builtIn) + ".lng"));
    // The replaced list matches the built-in file line for line, so the counts and every message
    // must be equal.
    ASSERT_EQ(messages.Count(), builtIn.Count());
    for (int n = 0; n < builtIn.Count(); ++n) {
      EXPECT_EQ(messages.GetMessageText(static_cast<unsigned char>(n)),
                builtIn.GetMessageText(static_cast<unsigned char>(n)));
    }
  }

  // A file laid down by an older version keeps its lines; the built-in
  // messages supply those added since.
  {
    MessageList older;
    // A file cut before m160 is long enough to be kept. It is not counted as replaced, and the
    // messages past its end are filled from the built-in French file up to kMessagesUsed.
    older.Load(WriteBytes("Français.lng", complete.left(complete.lastIndexOf("m160"))));
    MessageList builtIn;
    ASSERT_TRUE(builtIn.LoadFile(QStringLiteral(":/lang/Français.lng")));
    EXPECT_EQ(older.ReplacedFile(), "");
    EXPECT_EQ(older.Count(), MessageList::kMessagesUsed);
    EXPECT_EQ(older.GetMessageText(12), "France");
    EXPECT_EQ(older.GetMessageText(161), builtIn.GetMessageText(161));
  }

  // A missing file is still the file error, and the list stays as it was.
  MessageList messages;
  messages.Load(WriteBytes("Français.lng", ""));
  // After a replaced load, a missing file still throws, and both ReplacedFile and the list of the
  // earlier load remain.
  EXPECT_THROW(messages.Load(PathOf("absent.lng")), std::runtime_error);
  EXPECT_EQ(messages.ReplacedFile(), PathOf("Français.lng"));
  EXPECT_EQ(messages.Count(), MessageList::kMessagesUsed);
}

// Records the order in which the steps reach it.
class RecordingHooks : public LanguageHooks {
 public:
  // Each hook only appends a line to steps, so a test can check which hooks were called and in
  // what order.
  void SetDialerLanguage(DialerLanguage l) override { steps << QString("dialer %1").arg(int(l)); }
  void PointLookupTables(QChar letter) override { steps << QString("tables ") + letter; }
  void RebuildFilterTexts() override { steps << "filter"; }
  void RebuildLanguageTexts() override { steps << "texts"; }
  void SetFaqVisible(bool visible) override { steps << QString("faq %1").arg(visible); }
  void SetHelpFile(const QString& path) override { steps << "help " + path.section('/', -1); }
  void MessagesReloaded() override { steps << "messages"; }
  QStringList steps;
};

TEST_F(LanguagesTest, ChangeOfLanguageRunsItsStepsInOrderAndStopsOnAMissingMessageFile) {
  Write("Français.lng", "Oui\n");
  Write("English.lng", "Yes\n");
  MessageList messages;
  RecordingHooks window;
  // A plain LanguageHooks can be made, so every hook has a body of its own, and a receiver that
  // overrides none still works beside the window.
  LanguageHooks dataModuleWithDefaults;

  const LanguageChange french = RunLanguageChange(Folder(), "Français", messages, {&window, &dataModuleWithDefaults});
  // The order is dialer language, lookup tables by the language's first letter, filter texts,
  // language texts, FAQ visibility, a help file named after the language, and last the reload of
  // messages. French gives dialer 3 and shows the FAQ.
  EXPECT_EQ(window.steps,
            QStringList({"dialer 3", "tables F", "filter", "texts", "faq 1", "help Français.html", "messages"}));
  EXPECT_EQ(french.letter, u'F');
  EXPECT_EQ(messages.GetMessageText(0), "Oui");

  window.steps.clear();
  RunLanguageChange(Folder(), "English", messages, {&window});
  // English gives dialer 0 and hides the FAQ.
  EXPECT_EQ(window.steps.first(), "dialer 0");
  EXPECT_TRUE(window.steps.contains("faq 0"));
  EXPECT_EQ(messages.GetMessageText(0), "Yes");

  window.steps.clear();
  EXPECT_THROW(RunLanguageChange(Folder(), "Svenska", messages, {&window}), std::runtime_error);
  // Svenska has no message file. No dialer step is recorded, the steps run through the help file,
  // and then the missing file throws before "messages", so the English list remains.
  EXPECT_EQ(window.steps, QStringList({"tables S", "filter", "texts", "faq 0", "help Svenska.html"}));
  EXPECT_EQ(messages.GetMessageText(0), "Yes");

  const LanguageChange none = DescribeLanguageChange(Folder(), "");
  EXPECT_TRUE(none.letter.isNull());
  // With an empty name there is no letter, and the message file is the folder path followed by
  // ".lng".
  EXPECT_EQ(none.messageFile, Folder() + ".lng");
  EXPECT_EQ(DescribeLanguageChange(Folder(), "Magyar").dialerLanguage, DialerLanguage::Hungarian);
  EXPECT_EQ(DescribeLanguageChange(Folder(), "Deutsch").dialerLanguage, DialerLanguage::German);
}

}  // namespace
}  // namespace vesk
