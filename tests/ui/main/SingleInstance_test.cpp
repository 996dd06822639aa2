#include "ui/main/SingleInstance.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include "tests/OffscreenApp.h"

namespace vesk {
namespace {

class SingleInstanceTest : public testing::WidgetTest {
 protected:
  QTemporaryDir lockFolder;
  // A folder and a name of this test alone, so a running program is never disturbed.
  const QString name = QStringLiteral("VeskTest-") + QUuid::createUuid().toString(QUuid::Id128);
};

TEST_F(SingleInstanceTest, ASecondCopyAsksTheFirstToRaiseItsWindowAndStepsBack) {
  SingleInstance first(name, lockFolder.path());
  ASSERT_TRUE(first.Claim());
  QSignalSpy raised(&first, &SingleInstance::RaiseRequested);

  SingleInstance second(name, lockFolder.path());
  EXPECT_FALSE(second.Claim());
  ASSERT_TRUE(raised.wait(3000));
  EXPECT_EQ(raised.count(), 1);

  // Each later start is heard again.
  SingleInstance third(name, lockFolder.path());
  EXPECT_FALSE(third.Claim());
  ASSERT_TRUE(raised.wait(3000));
}

TEST_F(SingleInstanceTest, TheNextStartAfterTheFirstCopyEndedRunsAsTheFirst) {
  {
    SingleInstance first(name, lockFolder.path());
    ASSERT_TRUE(first.Claim());
  }
  SingleInstance next(name, lockFolder.path());
  EXPECT_TRUE(next.Claim());
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedCopyDoesNotStopTheNextOne) {
  // The socket file stays when a copy dies without closing its server.
  QFile(lockFolder.filePath(name)).open(QIODevice::WriteOnly);

  SingleInstance first(name, lockFolder.path());
  ASSERT_TRUE(first.Claim());
  QSignalSpy raised(&first, &SingleInstance::RaiseRequested);
  SingleInstance second(name, lockFolder.path());
  EXPECT_FALSE(second.Claim());
  EXPECT_TRUE(raised.wait(3000));
}

}  // namespace
}  // namespace vesk
