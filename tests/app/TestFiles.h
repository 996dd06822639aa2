#pragma once
// A temporary program folder for the application-shell tests.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/TextFile.h"

namespace vesk::testing {

class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Full path of `name` in the folder.
  QString PathOf(const QString& name) const { return dir_.filePath(name); }
  // The folder with its trailing '/', as the program keeps it.
  QString Folder() const { return dir_.path() + u'/'; }
  QString Write(const QString& name, const QString& content) const {
    EXPECT_TRUE(WriteTextFile(PathOf(name), content)) << name.toStdString();
    return PathOf(name);
  }
  // Writes `bytes` as they are, for files that are not valid UTF-8.
  QString WriteBytes(const QString& name, const QByteArray& bytes) const {
    QFile file(PathOf(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << name.toStdString();
    return PathOf(name);
  }
  QString Content(const QString& name) const { return ReadTextFile(PathOf(name)).value_or("<missing>"); }

  QTemporaryDir dir_;
};

// A message file whose line N reads "mN", with the country defaults of lines
// 12 and 13 filled in.
inline QString NumberedMessages(int count) {
  QString text;
  for (int n = 0; n < count; ++n) {
    text += n == 12 ? QStringLiteral("France") : n == 13 ? QStringLiteral("33") : QStringLiteral("m%1").arg(n);
    text += u'\n';
  }
  return text;
}

}  // namespace vesk::testing
