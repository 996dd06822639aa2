/*
 * Walks every sound number from `kFirstSound` to `kLastSound`, opens its source as a Qt resource,
 * and checks that it has a RIFF/WAVE header and is smaller than 16 KiB. The numbers 999 and 1008
 * have an empty source, and `Play(1008)` returns false.
 */
#include "ui/widgets/SoundPlayer.h"

#include <QFile>

#include "tests/OffscreenApp.h"

namespace vesk {
namespace {

TEST(SoundPlayerTest, EverySoundIsASmallWaveFileInTheProgram) {
  for (int number = SoundPlayer::kFirstSound; number <= SoundPlayer::kLastSound; ++number) {
    QFile file(":" + SoundPlayer::SourceOf(number).path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << number;
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE") << number;
    EXPECT_LT(bytes.size(), 16 * 1024) << number;
  }
  EXPECT_TRUE(SoundPlayer::SourceOf(999).isEmpty());
  EXPECT_TRUE(SoundPlayer::SourceOf(1008).isEmpty());
  EXPECT_FALSE(SoundPlayer().Play(1008));
}

}  // namespace
}  // namespace vesk
