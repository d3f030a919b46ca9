// Calendar days and times in UTC, as the runs and the tables name them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace scores {

// Seconds since 1970 now, by the system's clock.
double now_seconds();
// "2027-01-04".
std::string utc_day(std::int64_t seconds);
// The first second after the day that `seconds` falls in.
std::int64_t end_of_utc_day(std::int64_t seconds);
// "2027-01-04T11:04:47Z".
std::string rfc3339(std::int64_t seconds);
// Whether `text` is a date YYYY-MM-DD that exists (years 1970 to 9999).
bool is_utc_day(const std::string& text);

}  // namespace scores
