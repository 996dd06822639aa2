#pragma once
// The activity log: lines "date time" + message text + subject, held in memory
// for the whole run and written to Vesk.log only when the main window closes.
// Callers decide whether their [Log] switch is on before adding a line.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vesk {

class ActivityLog {
public:
  // The lines of `path` when it exists, otherwise an empty log.
  void Load(const QString& path);
  // Appends the short date, a blank and the long time of `when` in the
  // user's locale, immediately followed by `text` and `subject`.
  void AddLogLine(const QString& text, const QString& subject,
                  const QDateTime& when = QDateTime::currentDateTime());
  // Keeps the newest `max` lines (0 keeps all) and rewrites `path`; throws
  // std::runtime_error when the file cannot be written.
  void TrimAndSave(const QString& path, int max);
  const QStringList& Lines() const { return lines_; }

private:
  QStringList lines_;
};

}  // namespace vesk
