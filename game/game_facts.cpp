// The best score file's number as the game reads it, and the record of the results shown last.
#include "game_facts.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

// Declared in game.h, where the game that writes it sees it.
GameResults game_results;

const GameResults& shown_results() { return game_results; }

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// strchr also finds the null that ends its list, so without the second test a null byte would pass
// as blank.
bool is_blank(char c) { return std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0'; }

std::size_t digits_at(const char* text, std::size_t size, std::size_t at) {
  std::size_t end = at;
  while (end < size && is_digit(text[end])) ++end;
  return end - at;
}

}  // namespace

ScoreNumber find_score_number(const char* text, std::size_t size) {
  size = std::min(size, SCORE_FILE_READ_LIMIT);
  std::size_t at = size >= 3 && std::memcmp(text, kByteOrderMark, 3) == 0 ? 3 : 0;
  while (at < size && is_blank(text[at])) ++at;
  // The start counts the mark and blanks before it: a number at offset 4095 is taken, one at 4096
  // is not.
  if (at >= size || at >= SCORE_FILE_WINDOW) return {};
  std::size_t end = at;
  if (text[end] == '+' || text[end] == '-') ++end;
  const std::size_t whole = digits_at(text, size, end);
  end += whole;
  std::size_t fraction = 0;
  if (end < size && text[end] == '.') {
    // With '.' as the last byte, end + 1 equals size and digits_at returns 0, so "5." has length 2
    // while a lone "." fails the digit count below.
    fraction = digits_at(text, size, end + 1);
    end += 1 + fraction;
  }
  if (whole + fraction == 0) return {};
  if (end < size && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t sign = end + 1;
    if (sign < size && (text[sign] == '+' || text[sign] == '-')) ++sign;
    const std::size_t exponent = digits_at(text, size, sign);
    // An 'e' with no digits after it stays outside the number: "12e+" gives length 2.
    if (exponent > 0) end = sign + exponent;
  }
  return {at, end - at};
}

bool read_score_number(const char* text, std::size_t size, double& value) {
  const ScoreNumber found = find_score_number(text, size);
  if (found.length == 0) return false;
  // strtod takes the current locale's decimal point, the file always has '.'.
  std::string number(text + found.start, found.length);
  const auto point = number.find('.');
  if (point != std::string::npos) number.replace(point, 1, localeconv()->decimal_point);
  value = std::strtod(number.c_str(), nullptr);
  // "1e999" overflows to infinity and gives false, yet `value` has already been overwritten.
  return std::isfinite(value);
}

bool score_file_holds_shown(const char* text, std::size_t size, std::int32_t shown) {
  double kept = 0.0;
  if (!read_score_number(text, size, kept)) return false;
  // Added in double, so a shown INT32_MAX cannot overflow. Truncation moves a negative score up,
  // -3.7 to -3, so there `shown` is already the upper bound.
  const double highest_own = static_cast<double>(shown) + (shown >= 0 ? 1.0 : 0.0);
  return kept <= highest_own;
}
