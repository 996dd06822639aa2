/*
 * Plays the numbered sounds from compiled-in WAV resources, keeping one QSoundEffect per number,
 * created on the first Play and reused after that.
 */
#include "ui/widgets/SoundPlayer.h"

#include <QSoundEffect>

namespace vesk {

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {}

QUrl SoundPlayer::SourceOf(int number) {
  if (number < kFirstSound || number > kLastSound) return {};
  return QUrl(QStringLiteral("qrc:/sounds/%1.wav").arg(number));
}

bool SoundPlayer::Play(int number) {
  const QUrl source = SourceOf(number);
  if (source.isEmpty()) return false;
  // operator[] inserts a null entry for a new number, so each sound file is loaded only once.
  QSoundEffect*& effect = effects_[number];
  if (effect == nullptr) {
    effect = new QSoundEffect(this);
    effect->setSource(source);
  }
  effect->play();  // a sound still loading starts once it is loaded
  return true;
}

}  // namespace vesk
