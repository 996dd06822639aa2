// The exchange commands through the built program, without a display.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "data/Installation.h"
#include "tests/support/TestFolder.h"

namespace vesk {
namespace {

// Installs the program and a data folder into a fresh test folder before each test, and runs the
// built executable as a child process for each command.
class ExchangeCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = QString::fromStdString(testing::FreshTestFolder("vesk-commands").string());
    program_ = root_ + "/program";
    data_ = root_ + "/data";
    InstallProgram(program_, data_, SchemaFolder(VESK_SOURCE_DIR "/data/schemas"),
                   VESK_SOURCE_DIR "/resources/lang", "test", 12);
  }
  void TearDown() override { QDir(root_).removeRecursively(); }

  struct Result {
    int code;
    QString out, err;
  };
  Result Vesk(QStringList arguments) {
    QProcess vesk;
    // The display variables are removed so each command runs as it would on a machine without a
    // display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    vesk.setProcessEnvironment(environment);
    // Every run points the program at the installation made in SetUp.
    arguments << "--program-dir" << program_;
    vesk.start(VESK_PROGRAM, arguments);
    // A command that hangs fails the check after 30 seconds instead of blocking the test.
    EXPECT_TRUE(vesk.waitForFinished(30000));
    return {vesk.exitCode(), QString::fromUtf8(vesk.readAllStandardOutput()),
            QString::fromUtf8(vesk.readAllStandardError())};
  }
  // Exports the whole table in the --quex format to all.txt and returns the bytes. Comparing two
  // such exports is how the tests see whether a command changed the table.
  QByteArray Exported() {
    const QString file = root_ + "/all.txt";
    EXPECT_EQ(Vesk({"export-text", file, "--quex"}).code, 0);
    QFile read(file);
    EXPECT_TRUE(read.open(QIODevice::ReadOnly));
    return read.readAll();
  }
  void Write(const QString& name, const QByteArray& bytes) {
    QFile file(root_ + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QString root_, program_, data_;
};

TEST_F(ExchangeCommandsTest, ExportAndImportWithoutADisplay) {
  const QString file = root_ + "/some.csv";
  const Result exported = Vesk({"export-text", file, "--fields", "LName,FName", "--delimiter", "comma", "--header",
                                "--where", "LName >= \"M\""});
  ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
  QFile read(file);
  ASSERT_TRUE(read.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = read.readAll().split('\n');
  // Splitting on LF leaves the CR at the end of each line, which is how CR LF line ends are
  // checked.
  EXPECT_TRUE(lines[0].endsWith("\r")) << "CR LF line ends";
  EXPECT_EQ(lines[0].count(','), 1) << "the header line has as many fields as the records";
  // The element after the final newline is empty, so i + 1 < size skips it. Each record line,
  // upper-cased, must sort at or after M, as the --where clause asks.
  for (qsizetype i = 1; i + 1 < lines.size(); ++i) EXPECT_GE(QString::fromUtf8(lines[i]).toUpper(), "M");

  const QByteArray before = Exported();
  const Result imported = Vesk({"import-text", root_ + "/all.txt", "--quex"});
  ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
  // Importing the full export back without --replace appends every record, so a second export has
  // twice as many lines.
  EXPECT_EQ(Exported().count('\n'), 2 * before.count('\n'));
}

TEST_F(ExchangeCommandsTest, ABadFileFailsAndChangesNothing) {
  const QByteArray before = Exported();
  Write("bad.txt", "Ann\t2001-01-01\nBob\t2001-13-01\n");
  for (const QStringList& mode : {QStringList{}, QStringList{"--replace"}}) {
    const Result result = Vesk(QStringList{"import-text", root_ + "/bad.txt", "--map", "1=LName,2=Appointment"} + mode);
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(result.err.contains("bad.txt: line 2, column 2 (Appointment): \"2001-13-01\"")) << result.err.toStdString();
    EXPECT_EQ(Exported(), before);
  }
  // With --preview the bad file is only read and shown: exit code 0, the first record on standard
  // output, and no change to the table.
  const Result preview = Vesk({"import-text", root_ + "/bad.txt", "--map", "1=LName,2=Appointment", "--preview", "5"});
  EXPECT_EQ(preview.code, 0);
  EXPECT_TRUE(preview.out.contains("LName=Ann")) << preview.out.toStdString();
  EXPECT_EQ(Exported(), before);
  // A second statement appended to the --where text is rejected with exit code 1, and the table
  // still holds every row.
  EXPECT_EQ(Vesk({"export-text", root_ + "/x.txt", "--where", "LName = 'a'; DELETE FROM GAddress"}).code, 1);
  EXPECT_EQ(Exported(), before);
}

TEST_F(ExchangeCommandsTest, CardsGoOutAndComeBackWithoutADisplay) {
  const QByteArray before = Exported();
  const QString cards = root_ + "/all.vcf";
  const Result written = Vesk({"vcard-export", "--file", cards});
  ASSERT_EQ(written.code, 0) << written.err.toStdString();
  const Result read = Vesk({"vcard-import", cards, "--existing", "import"});
  ASSERT_EQ(read.code, 0) << read.err.toStdString();
  // Importing with --existing import adds the cards as new records, which doubles the line count
  // of the export.
  EXPECT_EQ(Exported().count('\n'), 2 * before.count('\n'));
  // Leaving out --file, or the value after --existing, is a usage error with exit code 2.
  for (const QStringList& arguments : {QStringList{"vcard-export"}, QStringList{"vcard-import", cards, "--existing"}}) {
    EXPECT_EQ(Vesk(arguments).code, 2) << arguments.join(' ').toStdString();
  }
}

TEST_F(ExchangeCommandsTest, WrongOptionsAreUsageErrors) {
  // Each set breaks one rule of the command line: a missing file name, an unknown delimiter,
  // encoding or option, options that cannot go together, an unknown field, or a column in --map
  // that is not a number.
  const QStringList wrong[] = {
      {"export-text"},
      {"export-text", "a.txt", "--delimiter", "pipe"},
      {"export-text", "a.txt", "--bogus"},
      {"export-text", "a.txt", "--quex", "--header"},
      {"export-text", "a.txt", "--fields", "NoSuchColumn"},
      {"export-text", "a.txt", "--alias", "Vesk", "--data-dir", "/tmp"},
      {"import-text", "a.txt", "--quex", "--map", "1=LName"},
      {"import-text", "a.txt", "--encoding", "ebcdic"},
      {"import-text", "a.txt", "--map", "x=LName"},
  };
  for (const QStringList& arguments : wrong) {
    const Result result = Vesk(arguments);
    EXPECT_EQ(result.code, 2) << arguments.join(' ').toStdString();
    EXPECT_TRUE(result.err.contains("usage: vesk")) << result.err.toStdString();
  }
}

}  // namespace
}  // namespace vesk
