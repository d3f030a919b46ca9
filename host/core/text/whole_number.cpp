/*
 * Turns decimal text into numbers, and into calendar times that must also fit a long.
 * parse_calendar_time parses first and then checks the range, whose two ends also fill the text
 * that calendar_time_range gives for messages.
 */
#include "text/whole_number.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "text/words.h"

namespace host {

std::optional<long long> parse_whole_number(const std::string& text, Sign sign) {
  const char* const first = text.data();
  const char* const last = first + text.size();
  const bool has_sign = sign == Sign::kAllowed && first != last && (*first == '-' || *first == '+');
  const char* const digits = has_sign ? first + 1 : first;
  // from_chars takes a '-' of its own but no '+' and no blank: a digit must come first here.
  if (digits == last || *digits < '0' || *digits > '9') return std::nullopt;
  long long value = 0;
  // "-12" is read from its '-', "+12" from its '1'.
  const auto [end, error] =
      std::from_chars(has_sign && *first == '-' ? first : digits, last, value);
  // "12x" stops at the 'x', short of last, and is refused like an overflow.
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

long earliest_calendar_time() {
  constexpr long long kYearOne = -62135596800;  // 0001-01-01 00:00:00 UTC
  // Where long has 32 bits, as on Windows, year 1 is out of reach and the bound becomes
  // -2147483648.
  return static_cast<long>(std::max<long long>(kYearOne, std::numeric_limits<long>::min()));
}

long latest_calendar_time() {
  constexpr long long kYear9999 = 253402300799;  // 9999-12-31 23:59:59 UTC
  return static_cast<long>(std::min<long long>(kYear9999, std::numeric_limits<long>::max()));
}

std::string calendar_time_range() {
  return tr("whole seconds since 1970 from %1 to %2 (the years 1 to 9999)",
            {std::to_string(earliest_calendar_time()), std::to_string(latest_calendar_time())});
}

std::optional<long> parse_calendar_time(const std::string& text) {
  const auto seconds = parse_whole_number(text, Sign::kAllowed);
  // Compared as long long, so the cast below cannot change the value.
  if (!seconds || *seconds < earliest_calendar_time() || *seconds > latest_calendar_time()) {
    return std::nullopt;
  }
  return static_cast<long>(*seconds);
}

}  // namespace host
