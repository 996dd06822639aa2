/*
 * Formats and parses dates with the system's short date format, widened to a four-digit year.
 * Parsing tries that format, then ISO, then dotted day-first, then slashed month-first, and keeps
 * the first form that gives a valid date.
 */
#include "data/ShortDate.h"

#include <QLocale>
#include <QRegularExpression>

namespace vesk {

QString ShortDateFormat() {
  QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
  // For example, "dd/MM/yy" becomes "dd/MM/yyyy". A format that already holds "yyyy" is kept as it
  // is.
  if (!format.contains(QLatin1String("yyyy"))) format.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
  return format;
}

QString FormatShortDate(const QDate& date) { return date.isValid() ? date.toString(ShortDateFormat()) : QString(); }

QDate ParseShortDate(const QString& text) {
  const QString trimmed = text.trimmed();
  QDate date = QDate::fromString(trimmed, ShortDateFormat());
  if (!date.isValid()) date = QDate::fromString(trimmed, Qt::ISODate);
  // Other address books write day-first dates with dots and, with slashes,
  // the American month-first form.
  if (!date.isValid()) date = QDate::fromString(trimmed, QStringLiteral("d.M.yyyy"));
  if (!date.isValid()) date = QDate::fromString(trimmed, QStringLiteral("M/d/yyyy"));
  return date;
}

}  // namespace vesk
