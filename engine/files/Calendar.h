#pragma once
// Calendar and clock: day numbers with 1 January 0001 = day 1, times of day
// in milliseconds since midnight, and timestamps as day number x 86,400,000
// + milliseconds.

#include <cstdint>

#include "engine/files/FieldTypes.h"

namespace vesk {

inline constexpr int64_t kMillisecondsPerDay = 86400000;
inline constexpr int32_t kDayOfTimeOnly = 693594;  // 1899-12-30: the date of a time-only date-time

int32_t DayNumber(int year, int month, int day);
void CivilDate(int32_t dayNumber, int& year, int& month, int& day);
// Whether year-month-day names a day of the years 1 to 9999.
bool IsValidDate(int year, int month, int day);
// The day number and the milliseconds since midnight of a timestamp value;
// a damaged value outside the calendar reads as day 0.
void SplitTimestamp(double value, int32_t& day, int32_t& ms);

struct LocalDateTime {
  Date date;
  Time time;
};
// The local date and time of day, taken from one reading of the clock.
LocalDateTime LocalNow();
Date Today();
Time TimeOfDayNow();

}  // namespace vesk
