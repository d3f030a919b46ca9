/*
 * Converts second counts to UTC text and checks dates. Both formatters take their calendar fields
 * from one helper. The date check goes the other way, then formats its result again to compare.
 */
#include "utc_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace scores {
namespace {

std::tm broken_down(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  return parts;
}

}  // namespace

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string utc_day(std::int64_t seconds) {
  const auto parts = broken_down(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday);
  return text;
}

std::int64_t end_of_utc_day(std::int64_t seconds) {
  constexpr std::int64_t day = 86400;
  // Division truncates toward zero, so a negative count is shifted first to round down: -1 gives
  // -86400 / 86400 = -1, hence 0. Midnight itself yields the next midnight.
  return (seconds >= 0 ? seconds / day : (seconds - day + 1) / day) * day + day;
}

std::string rfc3339(std::int64_t seconds) {
  const auto parts = broken_down(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

bool is_utc_day(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // With only digits here, std::stoi below cannot throw or accept a sign or space.
  for (const std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[at] < '0' || text[at] > '9') return false;
  }
  std::tm parts{};
  parts.tm_year = std::stoi(text.substr(0, 4)) - 1900;
  parts.tm_mon = std::stoi(text.substr(5, 2)) - 1;
  parts.tm_mday = std::stoi(text.substr(8, 2));
  if (parts.tm_year < 70) return false;
  const auto seconds = timegm(&parts);
  // timegm normalises an impossible date instead of failing: 2027-02-30 becomes 2027-03-02, which
  // no longer matches the text.
  return utc_day(seconds) == text;
}

}  // namespace scores
