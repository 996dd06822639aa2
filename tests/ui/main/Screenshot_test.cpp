// Renders the main window over demo contacts into main-window.png in the
// working directory, so the layout can be looked at.

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <iostream>

#include "tests/ui/main/MainFormFixture.h"

namespace vesk {
namespace {

class ScreenshotTest : public testing::MainFormTest {};

TEST_F(ScreenshotTest, MainWindowOverDemoContacts) {
  AddDemoContacts(dataFolder, 500);
  TMainForm& form = Start();
  form.resize(1024, 700);
  QApplication::processEvents();
  const QPixmap picture = form.grab();
  ASSERT_EQ(picture.size(), QSize(1024, 700));
  const QString path = QDir::current().absoluteFilePath(QStringLiteral("main-window.png"));
  ASSERT_TRUE(picture.save(path));
  std::cout << "main window picture: " << path.toStdString() << '\n';
  form.close();
}

}  // namespace
}  // namespace vesk
