/*
 * Turns a count of seconds into a calendar date and time by integer arithmetic alone, and prints
 * the date as text.
 */
#include "replay/utc_calendar.h"

#include <cstdio>

namespace host {

UtcTime utc_time(long long seconds) {
  // Days since 1970 to a civil date, counted in 400-year eras from 0000-03-01.
  const long long days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  // Never negative, because days rounds down: second -1 gives day -1 and 86399, which is 23:59:59.
  const long long of_day = seconds - days * 86400;
  const long long shifted = days + 719468,
                  era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const long long day_of_era = shifted - era * 146097;
  const long long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const long long day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months count from March, so a leap day ends the year: day_of_year 31 gives index 1 and day 1,
  // April 1.
  const long long month_index = (5 * day_of_year + 2) / 153;
  UtcTime time;
  time.day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  time.month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  // January and February close a year counted from March, so they belong to the next one.
  time.year = year_of_era + era * 400 + (time.month <= 2 ? 1 : 0);
  time.hour = static_cast<int>(of_day / 3600);
  time.minute = static_cast<int>(of_day / 60 % 60);
  time.second = static_cast<int>(of_day % 60);
  return time;
}

std::string utc_day(long long seconds) {
  const UtcTime time = utc_time(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d", time.year, time.month, time.day);
  return text;
}

}  // namespace host
