#pragma once
// The program's sounds by number, played without waiting: 1000 click, 1001
// found, 1002 not found, 1004 sorted, 1005 edit mode, 1007 due records (1003
// and 1006 exist but are not used). The WAV files are compiled into the
// program (resources/sounds, written by scripts/make-sounds). Whether a
// sound is wanted ([Sound] settings) is the caller's decision.

#include <QObject>
#include <QUrl>
#include <map>

class QSoundEffect;

namespace vesk {

class SoundPlayer : public QObject {
  Q_OBJECT

 public:
  static constexpr int kFirstSound = 1000;
  static constexpr int kLastSound = 1007;

  explicit SoundPlayer(QObject* parent = nullptr);

  // The resource holding sound `number`; empty for a number without a sound.
  static QUrl SourceOf(int number);
  // Starts sound `number`; false for a number without a sound.
  bool Play(int number);

 private:
  std::map<int, QSoundEffect*> effects_;  // loaded on first use, owned as children
};

}  // namespace vesk
