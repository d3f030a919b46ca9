// Calendar dates from seconds since 1970 in UTC, the proleptic Gregorian calendar, the same on
// every system whatever its time zone or its time_t.
#pragma once

#include <string>

namespace host {

struct UtcTime {
  long long year = 1970;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

UtcTime utc_time(long long seconds);
// "2027-01-04".
std::string utc_day(long long seconds);

}  // namespace host
