#include "whole_number.h"

#include <cerrno>
#include <cstdlib>

namespace host {

std::optional<long long> parse_whole_number(const std::string& text, Sign sign) {
  const std::size_t start =
      sign == Sign::kAllowed && !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (start == text.size()) return std::nullopt;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  // Digits alone are left to check: strtoll reads them all and says when they overflow.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno != 0) return std::nullopt;
  return value;
}

}  // namespace host
