/*
 * Converts between Date and QDate through day counts from 30 December 1899, and renders values as
 * exchange text.
 */
#include "data/ExchangeValues.h"

#include <QDate>

#include "data/ShortDate.h"

namespace vesk {
namespace {
// Day 0 of TDateTime.
const QDate kDayZero(1899, 12, 30);
}  // namespace

QDate ToQDate(Date date) { return kDayZero.addDays(static_cast<qint64>(ToDateTime(date))); }

Date FromQDate(const QDate& date) { return Date{static_cast<int32_t>(kDayZero.daysTo(date) + kDateTimeEpochDay)}; }

QString ExchangeText(const FieldValue& value) {
  if (const auto* date = std::get_if<Date>(&value)) return FormatShortDate(ToQDate(*date));
  return QString::fromStdString(ValueToText(value));
}

}  // namespace vesk
