#include "app/ActivityLog.h"

#include <QLocale>
#include <QRegularExpression>
#include <stdexcept>

#include "app/TextFile.h"

namespace vesk {
namespace {

// The locale's long time format without its time-zone part: log lines carry
// the wall-clock time only, like the short date before them.
QString LongTimeFormat(const QLocale& locale) {
  static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
  QString format = locale.timeFormat(QLocale::LongFormat);
  format.replace(zone, QStringLiteral(" "));
  return format.trimmed();
}

}  // namespace

void ActivityLog::Load(const QString& path) {
  const auto text = ReadTextFile(path);
  lines_ = text ? SplitLines(*text) : QStringList();
}

void ActivityLog::AddLogLine(const QString& text, const QString& subject, const QDateTime& when) {
  const QLocale locale;
  lines_.append(locale.toString(when.date(), QLocale::ShortFormat) + u' ' +
                locale.toString(when.time(), LongTimeFormat(locale)) + text + subject);
}

void ActivityLog::TrimAndSave(const QString& path, int max) {
  if (max > 0 && lines_.size() > max) lines_.remove(0, lines_.size() - max);
  QString text;
  for (const QString& line : lines_) {
    text += line;
    text += u'\n';
  }
  if (!WriteTextFile(path, text)) {
    throw std::runtime_error("Cannot create file \"" + path.toStdString() + "\"");
  }
}

}  // namespace vesk
