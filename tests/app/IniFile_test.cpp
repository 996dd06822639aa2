/*
 * Tests for IniFile, the settings reader and writer. They cover typed reads with defaults, section
 * and key names matched without case, the first of two equal sections winning, the length limit on
 * strings, rewrites that keep the rest of the file as it was, batched writes, reals that follow
 * the locale, and reading Latin-1 and damaged UTF-8 files. Each test writes its file into a
 * temporary folder and reads the bytes back.
 */
#include "app/IniFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "app/TextFile.h"

namespace vesk {
namespace {

class IniFileTest : public ::testing::Test {
 protected:
  // If the temporary folder could not be made, every path below would lead nowhere, so the test
  // stops at once.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // Some tests set a French or US default locale, so it is reset to C after each test.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  IniFile Ini(const QString& content) {
    EXPECT_TRUE(WriteTextFile(Path(), content));
    return IniFile(Path());
  }
  QString Path() const { return dir_.filePath("Vesk.ini"); }
  // "<missing>" stands for an unreadable file, so the comparison fails visibly instead of matching
  // an empty text.
  QString Content() const { return ReadTextFile(Path()).value_or("<missing>"); }

  QTemporaryDir dir_;
};

TEST_F(IniFileTest, ReadsTypedValuesOrTheirDefault) {
  const IniFile ini =
      Ini("; settings\n"
          "[Options]\n"
          "Color = 5 \n"
          "negative=-3\n"
          "trailing=12abc\n"
          "huge=99999999999\n"
          "empty=\n"
          "yes=yes\n"
          "two=2\n"
          "zero=0\n"
          "  spaced  =  a b  \n"
          ";commented=1\n"
          "[OPTIONS]\n"
          "second=ignored, the first section wins\n");
  struct IntCase {
    const char* key;
    int expected;
  };
  // Only a whole 32-bit integer counts, and surrounding spaces such as in " 5 " are trimmed.
  // "12abc", a number too large, an empty value, a word and a commented-out key all give the
  // default 77.
  for (const IntCase& c : {IntCase{"color", 5},
                           {"COLOR", 5},
                           {"negative", -3},
                           {"trailing", 77},
                           {"huge", 77},
                           {"empty", 77},
                           {"yes", 77},
                           {"missing", 77},
                           {"commented", 77}}) {
    EXPECT_EQ(ini.ReadInteger("options", c.key, 77), c.expected) << c.key;
  }
  struct BoolCase {
    const char* key;
    bool defaultValue;
    bool expected;
  };
  // Booleans are read as integers, so "yes" gives whichever default is passed. Any nonzero number
  // such as 2 is true, 0 is false, and an empty value gives the default.
  for (const BoolCase& c : {BoolCase{"yes", true, true},
                            {"yes", false, false},
                            {"two", false, true},
                            {"zero", true, false},
                            {"empty", true, true},
                            {"missing", false, false}}) {
    EXPECT_EQ(ini.ReadBool("Options", c.key, c.defaultValue), c.expected) << c.key;
  }
  // Spaces around the key and the value are trimmed, but the space inside the value stays.
  EXPECT_EQ(ini.ReadString("Options", "Spaced", "d"), "a b");
  // "second" exists only under the later [OPTIONS], which is the same name without case and is
  // ignored.
  EXPECT_EQ(ini.ReadString("Options", "second", "d"), "d");
  EXPECT_EQ(ini.ReadString("Nowhere", "color", "d"), "d");
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndAWriteCreatesIt) {
  const IniFile ini(dir_.filePath("absent/Vesk.ini"));
  EXPECT_EQ(ini.ReadString("Settings", "version", "?"), "?");
  EXPECT_EQ(ini.ReadInteger("Log", "max", 100), 100);
  ini.WriteInteger("Log", "max", 5);  // folder missing: silently not written
  EXPECT_EQ(ini.ReadInteger("Log", "max", 100), 100);

  const IniFile fresh(Path());
  fresh.WriteBool("Start", "keepsort", true);
  fresh.WriteString("Options", "language", "Français");
  // A write to an absent file creates it with LF endings. Sections are added in the order they are
  // first written, and true is stored as 1.
  EXPECT_EQ(Content(), "[Start]\nkeepsort=1\n[Options]\nlanguage=Français\n");
}

TEST_F(IniFileTest, StringsComeBackCutTo2047Characters) {
  const QString longValue(3000, u'é');
  const IniFile ini = Ini("[Start]\nreqfilter=" + longValue + "\n");
  // A read value and a returned default are both cut to 2047 characters. The value is made of
  // accented letters, which shows the cut counts characters, not bytes.
  EXPECT_EQ(ini.ReadString("Start", "reqfilter", ""), longValue.left(2047));
  EXPECT_EQ(ini.ReadString("Start", "absent", longValue).size(), 2047);
}

TEST_F(IniFileTest, WritesKeepOtherLinesCommentsOrderAndLineEnds) {
  const IniFile ini =
      Ini("; Vesk settings\r\n"
          "[Database]\r\n"
          "SortField=3\r\n"
          "; the last known folder\r\n"
          "nbalias=1\r\n"
          "\r\n"
          "; aliases follow\r\n"
          "[Alias1]\r\n"
          "name=Vesk\r\n");
  ini.WriteInteger("database", "sortfield", 7);
  ini.WriteString("Database", "sortorder", "DESC");
  ini.WriteString("Alias1", "path", "/home/a/data");
  ini.WriteString("Start", "reqname", "two\nlines");
  // An existing key is replaced in place and keeps its spelling "SortField". A new key goes after
  // the last key of its section, ahead of the blank line and the comment. A missing section is
  // appended, new lines take the file's CRLF, and a line break inside a value becomes a space.
  EXPECT_EQ(Content(),
            "; Vesk settings\r\n"
            "[Database]\r\n"
            "SortField=7\r\n"
            "; the last known folder\r\n"
            "nbalias=1\r\n"
            "sortorder=DESC\r\n"
            "\r\n"
            "; aliases follow\r\n"
            "[Alias1]\r\n"
            "name=Vesk\r\n"
            "path=/home/a/data\r\n"
            "[Start]\r\n"
            "reqname=two lines\r\n");
}

TEST_F(IniFileTest, ABatchReachesTheFileInOneRewriteOnCommit) {
  const IniFile ini = Ini("[Sound]\ntick=1\n");
  // The batch holds its writes until Commit, which applies them all with one rewrite.
  IniWriteBatch batch(ini);
  batch.WriteBool("Sound", "tick", false);
  batch.WriteInteger("Log", "max", 50);
  batch.WriteString("Sound", "mode", "1");
  EXPECT_EQ(Content(), "[Sound]\ntick=1\n");
  batch.Commit();
  EXPECT_EQ(Content(), "[Sound]\ntick=0\nmode=1\n[Log]\nmax=50\n");
}

TEST_F(IniFileTest, RealsFollowTheLocaleDecimalSeparator) {
  const IniFile ini = Ini("[Options]\ncomma=1,1\npoint=1.1\nword=big\n");
  // Under French the decimal separator is a comma: "1,1" reads as 1.1, while "1.1" and "big" give
  // the default. A write uses the same comma.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Options", "comma", 1.0), 1.1);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Options", "point", 1.0), 1.0);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Options", "word", 1.0), 1.0);
  ini.WriteFloat("Options", "windowsize", 1.2);
  EXPECT_EQ(ini.ReadString("Options", "windowsize", ""), "1,2");

  // Under US English the roles swap, and no group separator is written, so 1234.5 stays "1234.5".
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Options", "comma", 1.0), 1.0);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Options", "point", 1.0), 1.1);
  ini.WriteFloat("Options", "windowsize", 1234.5);
  EXPECT_EQ(ini.ReadString("Options", "windowsize", ""), "1234.5");
}

TEST_F(IniFileTest, ReadsEightBitFilesByteOrderMarksAndUtf8FilesWithADamagedLine) {
  struct Case {
    QByteArray bytes;
    const char* name;
  };
  // Each case stores the same language value in the encoding its name gives. Every case must read
  // back as "Français".
  const Case cases[] = {
      {"[Options]\nlanguage=Fran\xe7"
       "ais\n",
       "Latin-1"},
      {"\xef\xbb\xbf[Options]\r\nlanguage=Fran\xc3\xa7"
       "ais\r\n",
       "UTF-8 with BOM"},
      {"[Options]\nlanguage=Fran\xc3\xa7"
       "ais\n\xff\xfe\xc3(\n",
       "UTF-8 with a damaged last line"},
      {"[Options]\nold=Fran\xe7\nlanguage=Fran\xc3\xa7"
       "ais\n",
       "UTF-8 with a damaged byte just before a line end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();
    EXPECT_EQ(IniFile(Path()).ReadString("Options", "language", ""), "Français");
  }

  // A rewrite keeps every good line as it was, accents included, and the
  // damaged line in its place.
  IniFile(Path()).WriteString("Options", "sort", "1");
  QFile file(Path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The file here is the last case's. In the rewrite, the bad byte before the line end becomes the
  // UTF-8 replacement character, the good lines keep their bytes, and the new key is appended.
  EXPECT_EQ(file.readAll(), QByteArray("[Options]\nold=Fran\xef\xbf\xbd\nlanguage=Fran\xc3\xa7"
                                       "ais\nsort=1\n"));
}

}  // namespace
}  // namespace vesk
