/*
 * Tests for the alias list, whose entries are "name;folder" strings kept in AliasN sections of
 * Vesk.ini, with the count under [Database] nbalias. The tests cover exact name lookup, how the
 * stored count limits reading, selecting an alias with its custom-field switches, removing one and
 * rewriting the sections, and registering the folder on the first start. Each test writes the
 * settings file into the fixture folder, and Ini() opens that file.
 */
#include "app/AliasList.h"

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "app/IniFile.h"

namespace vesk {
namespace {

class AliasListTest : public testing::ProgramFolderTest {
 protected:
  IniFile Ini() const { return IniFile(PathOf("Vesk.ini")); }
};

TEST_F(AliasListTest, LookupsAreExactAndTakeTheFirstEntryOfAName) {
  const QStringList aliases = {"Home;/data/home", "Work;/data/work;2", "Home;/data/other", "Old;C:\\vesk\\data"};
  EXPECT_EQ(AliasPath(aliases, "Home"), "/data/home");
  EXPECT_EQ(AliasPath(aliases, "home"), "") << "names are compared exactly";
  EXPECT_EQ(AliasPath(aliases, "Hom"), "");
  EXPECT_EQ(AliasPath(aliases, "Work"), "/data/work;2") << "the folder is everything after the first ';'";
  // A stored folder with backslashes comes back with forward slashes.
  EXPECT_EQ(AliasPath(aliases, "Old"), "C:/vesk/data");
  EXPECT_EQ(AliasNames(aliases), QStringList({"Home", "Work", "Home", "Old"}));
}

TEST_F(AliasListTest, TheCountReadsOnlyTheAliasSectionsThatExist) {
  const QString home = "[Alias1]\nname=Home\npath=/data/home\n";
  const QString work = "[Alias2]\nname=Work\npath=/data/work\n";
  struct Case {
    QString count;
    QString sections;
    QStringList aliases;
  };
  // The count must read as a 32-bit integer: a negative, out-of-range or non-numeric count gives
  // no aliases. A count beyond the sections present reads only those that exist, except that a
  // missing Alias2 below a count of 3 still yields ";". With the largest count, Alias1001 is not
  // reached.
  const Case cases[] = {
      {"2", home + work, {"Home;/data/home", "Work;/data/work"}},
      {"1", home + work, {"Home;/data/home"}},
      {"2147483647", home + work, {"Home;/data/home", "Work;/data/work"}},
      {"5", home + work, {"Home;/data/home", "Work;/data/work"}},
      {"3", home + "[Alias3]\nname=Far\n", {"Home;/data/home", ";", "Far;"}},  // a gap keeps its place
      {"2147483647", home + "[Alias1001]\nname=Beyond\npath=/x\n", {"Home;/data/home"}},
      {"-7", home + work, {}},
      {"-2147483648", home + work, {}},
      {"99999999999", home + work, {}},  // no 32-bit number: the default
      {"two", home + work, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count.toStdString() + " / " + c.sections.toStdString());
    // Each case writes the whole file anew, so nothing carries over between cases.
    const QString settings = "[Database]\nnbalias=" + c.count + "\n" + c.sections;
    Write("Vesk.ini", settings);
    EXPECT_EQ(ReadAliases(Ini()), c.aliases);
    EXPECT_EQ(Content("Vesk.ini"), settings) << "reading leaves the file as it was";
  }
}

TEST_F(AliasListTest, SelectingGivesThePositionAndTheCustomFieldsOfThatSection) {
  // Only Alias2 and Alias3 hold Cust keys. The list has two entries named B, at positions 2 and 3.
  Write("Vesk.ini", "[Alias2]\nCust1=1\nCust3=1\nCust4=0\n[Alias3]\nCust2=1\n");
  const QStringList aliases = {"A;/a", "B;/b", "B;/c"};

  const std::optional<AliasSelection> chosen = SelectAlias(aliases, "B", Ini());
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->folder, "/b");
  // The index is 1-based and belongs to the first B, so its switches come from [Alias2], not from
  // [Alias3].
  EXPECT_EQ(chosen->index, 2);
  // Cust1 and Cust3 are set. Cust4=0 and the absent Cust2 stay false.
  EXPECT_EQ(chosen->customFields, (CustomFieldSwitches{true, false, true, false}));

  // The file has no Alias1 section, so all four switches keep their default.
  EXPECT_EQ(SelectAlias(aliases, "A", Ini())->customFields, (CustomFieldSwitches{}));
  EXPECT_FALSE(SelectAlias(aliases, "Z", Ini()));
}

TEST_F(AliasListTest, RemovingTheMiddleOfThreeRewritesTwoSectionsAndLeavesTheThird) {
  Write("Vesk.ini",
        "[Database]\nnbalias=3\nautosave=0\n"
        "[Alias1]\nname=A\npath=/a\n"
        "[Alias2]\nname=B\npath=/b\nCust1=1\n"
        "[Alias3]\nname=C\npath=/c\nCust2=1\n");
  QStringList aliases = {"A;/a", "B;/b", "C;/c"};
  ASSERT_TRUE(RemoveAlias(aliases, "B"));
  // The list is now A and C, so a second removal of B finds nothing.
  EXPECT_FALSE(RemoveAlias(aliases, "B"));
  SaveAliases(aliases, Ini());

  const IniFile ini = Ini();
  // SaveAliases writes the new count and renumbers the remaining entries, and other [Database]
  // keys such as autosave stay untouched.
  EXPECT_EQ(ini.ReadInteger("Database", "nbalias", 0), 2);
  EXPECT_FALSE(ini.ReadBool("Database", "autosave", true));
  EXPECT_EQ(ini.ReadString("Alias1", "name", ""), "A");
  EXPECT_EQ(ini.ReadString("Alias2", "name", ""), "C");
  EXPECT_EQ(ini.ReadString("Alias2", "path", ""), "/c");
  // Custom-field keys stay in the section where they were written.
  EXPECT_TRUE(ini.ReadBool("Alias2", "Cust1", false));
  // Alias3 is not deleted. Its old name and Cust2 remain, past the new count of 2.
  EXPECT_EQ(ini.ReadString("Alias3", "name", ""), "C");
  EXPECT_TRUE(ini.ReadBool("Alias3", "Cust2", false));
}

TEST_F(AliasListTest, RemovingOneOfTwoEqualNamesRemovesTheFirst) {
  QStringList aliases = {"A;/a", "B;/b1", "B;/b2"};
  ASSERT_TRUE(RemoveAlias(aliases, "B"));
  EXPECT_EQ(aliases, QStringList({"A;/a", "B;/b2"}));
}

TEST_F(AliasListTest, TheFirstStartRegistersTheFolderAsAliasOne) {
  QStringList aliases;
  // One call both fills the empty list and writes the count and the Alias1 section to the ini.
  RegisterFirstAlias(aliases, "/home/me/addresses", Ini());
  EXPECT_EQ(aliases, QStringList({"Vesk;/home/me/addresses"}));
  EXPECT_EQ(Ini().ReadInteger("Database", "nbalias", 0), 1);
  EXPECT_EQ(Ini().ReadString("Alias1", "name", ""), "Vesk");
  EXPECT_EQ(Ini().ReadString("Alias1", "path", ""), "/home/me/addresses");
}

}  // namespace
}  // namespace vesk
