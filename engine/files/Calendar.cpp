/*
 * Converts between civil dates and day numbers by shifting a days-since-1970 computation built on
 * 400-year eras. It also checks dates, splits timestamps into a day and milliseconds, and reads
 * the local clock.
 */
#include "engine/files/Calendar.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace vesk {
namespace {

// DaysFromCivil(1, 1, 1) is -719162, so adding this gives day 1.
constexpr int32_t kDaysBeforeEpoch = 719163;  // day number of 1970-01-01 with 0001-01-01 = 1

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from 1 March, which puts the leap day last; January and February belong to
  // the previous year.
  y -= m <= 2;
  // An era is 400 years, 146097 days; subtracting 399 floors the division for negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // doy counts days from 1 March: 1 March gives 0, 1 January gives (1530 + 2) / 5 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Tracing 1970-01-01 gives era 4 and doe 135080, and 584388 + 135080 = 719468, so that date
  // becomes day 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

int32_t DayNumber(int year, int month, int day) {
  return static_cast<int32_t>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                              kDaysBeforeEpoch);
}

void CivilDate(int32_t dayNumber, int& year, int& month, int& day) {
  int64_t z = int64_t{dayNumber} - kDaysBeforeEpoch + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The subtractions remove leap days at the 4-, 100- and 400-year points, so dividing by 365
  // gives the year of the era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted in the year that began the previous March, so one is added
  // back.
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

bool IsValidDate(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

void SplitTimestamp(double value, int32_t& day, int32_t& ms) {
  // Non-finite values and values beyond the bound become 0, keeping llround within int64.
  auto total = std::isfinite(value) && std::fabs(value) < 8.0e17 ? static_cast<int64_t>(std::llround(value)) : 0;
  int64_t d = total / kMillisecondsPerDay;
  int64_t rest = total % kMillisecondsPerDay;
  // Negative totals floor to the earlier day: -1 gives day -1 and 86399999 ms.
  if (rest < 0) {
    rest += kMillisecondsPerDay;
    --d;
  }
  day = static_cast<int32_t>(d);
  ms = static_cast<int32_t>(rest);
}

LocalDateTime LocalNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The milliseconds come from the same clock reading as the seconds.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  return {Date{DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)},
          Time{((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + static_cast<int32_t>(ms)}};
}

Date Today() { return LocalNow().date; }
Time TimeOfDayNow() { return LocalNow().time; }

}  // namespace vesk
