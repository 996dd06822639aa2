#include "app/TextFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>

namespace vesk {
namespace {

bool IsAscii(const QByteArray& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsUtf8(const QByteArray& bytes) {
  QStringDecoder utf8(QStringConverter::Utf8);
  const QString decoded = utf8(bytes);  // the decoder works when its result is taken
  return !utf8.hasError();
}

// Whether some line beyond plain ASCII reads as UTF-8: then the file was
// written in UTF-8, and a line that does not read is damaged rather than
// written in an 8-bit code page.
bool HasUtf8Line(const QByteArray& bytes) {
  const QList<QByteArray> lines = bytes.split('\n');
  return std::any_of(lines.begin(), lines.end(), [](const QByteArray& line) { return !IsAscii(line) && IsUtf8(line); });
}

}  // namespace

std::optional<QString> ReadTextFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  QStringDecoder utf8(QStringConverter::Utf8);
  QString text = utf8(bytes);
  if (utf8.hasError() && !HasUtf8Line(bytes)) text = QString::fromLatin1(bytes);
  return text;
}

QStringList SplitLines(const QString& text) {
  QStringList lines = text.split(u'\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (QString& line : lines) {
    if (line.endsWith(u'\r')) line.chop(1);
  }
  return lines;
}

bool IsDamagedText(QStringView text) { return text.contains(QChar::ReplacementCharacter); }

bool WriteTextFile(const QString& path, const QString& text) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = text.toUtf8();
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace vesk
