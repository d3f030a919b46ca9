// What must hold for any bytes in the best-score file: reading it gives the number that
// "%lf" takes from it after a UTF-8 byte-order mark (decimal only; it must start within the
// first 4 KiB and is read to its end within the read limit; the default when there is none or
// it is not finite), leaves the file as it was, and never stops the program. The reading is checked
// in memory and, where the check takes the files, through a file in the current directory.
// Shared by the fuzz target and the corpus replay test.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game.h"
#include "scratch_fuzz_target.h"
#include "untraced.h"

namespace fuzz_check {

FUZZ_UNTRACED inline bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

FUZZ_UNTRACED inline const char* skip_digits(const char* at, const char* end) {
  while (at < end && is_decimal_digit(*at)) ++at;
  return at;
}

// The reading as the C library's "%lf" makes it in the C locale, restricted to decimal
// numbers, written independently of the game's reader: white space, then
// [+-]? (digits [. digits*] | . digits) ([eE] [+-]? digits)?.
FUZZ_UNTRACED inline double expected_score(const std::string& file) {
  const std::string text = file.substr(0, SCORE_FILE_READ_LIMIT);
  const char* at = text.data();
  const char* const end = at + text.size();
  if (text.size() >= 3 && text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF') at += 3;
  while (at < end && (*at == ' ' || (*at >= '\t' && *at <= '\r'))) ++at;
  if (static_cast<std::size_t>(at - text.data()) >= SCORE_FILE_WINDOW) return DEFAULT_HIGH_SCORE;
  const char* const start = at;
  if (at < end && (*at == '+' || *at == '-')) ++at;
  const char* whole_end = skip_digits(at, end);
  bool any_digit = whole_end > at;
  at = whole_end;
  if (at < end && *at == '.') {
    const char* fraction_end = skip_digits(at + 1, end);
    any_digit = any_digit || fraction_end > at + 1;
    at = fraction_end;
  }
  if (!any_digit) return DEFAULT_HIGH_SCORE;
  if (at < end && (*at == 'e' || *at == 'E')) {
    const char* exponent = at + 1;
    if (exponent < end && (*exponent == '+' || *exponent == '-')) ++exponent;
    const char* exponent_end = skip_digits(exponent, end);
    if (exponent_end > exponent) at = exponent_end;
  }
  const double value = std::strtod(std::string(start, at).c_str(), nullptr);
  return std::isfinite(value) ? value : DEFAULT_HIGH_SCORE;
}

FUZZ_UNTRACED inline std::string read_back(const char* name) {
  std::string text;
  if (std::FILE* file = std::fopen(name, "rb")) {
    char chunk[512];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    std::fclose(file);
  }
  return text;
}

// What is wrong with a best score read where `expected` was due, or nothing.
FUZZ_UNTRACED inline std::string reading_fault(double read, double expected) {
  if (!std::isfinite(read)) return "the best score is not finite";
  if (read == expected && std::signbit(read) == std::signbit(expected)) return {};
  char message[128];
  std::snprintf(message, sizeof message, "read %.17g, expected %.17g", read, expected);
  return message;
}

FUZZ_UNTRACED inline std::string score_file_fault(const std::uint8_t* data, std::size_t size,
                                                  Files files) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const double expected = expected_score(text);
  if (std::string fault = reading_fault(high_score_from(text.data(), text.size()), expected);
      !fault.empty()) {
    return fault;
  }
  if (files == Files::kSkip) return {};
  // The same through the file, which the reading leaves as it was.
  if (std::FILE* file = std::fopen("PEMI2.DAT", "wb")) {
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) return {};  // no room for the file
  } else {
    return {};
  }
  high_score = -12345.0;
  load_high_score();
  if (std::string fault = reading_fault(high_score, expected); !fault.empty()) {
    return fault + " from the file";
  }
  if (read_back("PEMI2.DAT") != text) return "reading changed the file";
  return {};
}

FUZZ_UNTRACED inline std::string check_score_file(const std::uint8_t* data, std::size_t size) {
  return score_file_fault(data, size, Files::kUse);
}

}  // namespace fuzz_check
