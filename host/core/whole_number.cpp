#include "whole_number.h"

#include <charconv>
#include <system_error>

namespace host {

std::optional<long long> parse_whole_number(const std::string& text, Sign sign) {
  const char* const first = text.data();
  const char* const last = first + text.size();
  const bool has_sign = sign == Sign::kAllowed && first != last && (*first == '-' || *first == '+');
  const char* const digits = has_sign ? first + 1 : first;
  // from_chars takes a '-' of its own but no '+' and no blank: a digit must come first here.
  if (digits == last || *digits < '0' || *digits > '9') return std::nullopt;
  long long value = 0;
  const auto [end, error] =
      std::from_chars(has_sign && *first == '-' ? first : digits, last, value);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace host
