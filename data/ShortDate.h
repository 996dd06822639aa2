#pragma once
// Dates as exchange files carry them: the system's short date form with a
// four-digit year (so a year is never guessed), and read back in that form
// or in the forms other address books write: yyyy-mm-dd, d.m.yyyy and
// m/d/yyyy.

#include <QDate>
#include <QString>

namespace vesk {

// The system's short date format with the year always written in full.
[[nodiscard]] QString ShortDateFormat();
[[nodiscard]] QString FormatShortDate(const QDate& date);
// An invalid date when `text` is neither form or names no real day.
[[nodiscard]] QDate ParseShortDate(const QString& text);

}  // namespace vesk
