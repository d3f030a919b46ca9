// What must hold for any bytes in the best-score file: reading it gives the number that
// "%lf" takes from its start (decimal only; the default when there is none or it is not
// finite), leaves the file as it was, and never stops the program. The file is written in
// the current directory. Shared by the fuzz target and the corpus replay test.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "game.h"

namespace fuzz_check {

// The reading as the C library's "%lf" makes it in the C locale, written independently of
// the game's reader.
inline double expected_score(const std::string& text) {
  static const std::regex number(
      "[ \\t\\n\\v\\f\\r]*([+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?)");
  std::smatch match;
  if (!std::regex_search(text, match, number, std::regex_constants::match_continuous)) {
    return DEFAULT_HIGH_SCORE;
  }
  const double value = std::strtod(match[1].str().c_str(), nullptr);
  return std::isfinite(value) ? value : DEFAULT_HIGH_SCORE;
}

inline std::string read_back(const char* name) {
  std::string text;
  if (std::FILE* file = std::fopen(name, "rb")) {
    char chunk[512];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    std::fclose(file);
  }
  return text;
}

inline std::string check_score_file(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (std::FILE* file = std::fopen("PEMI2.DAT", "wb")) {
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) return {};  // no room for the file
  } else {
    return {};
  }
  high_score = -12345.0;
  load_high_score();
  const double expected = expected_score(text);
  if (!std::isfinite(high_score)) return "the best score is not finite";
  if (high_score != expected || std::signbit(high_score) != std::signbit(expected)) {
    char message[128];
    std::snprintf(message, sizeof message, "read %.17g, expected %.17g", high_score, expected);
    return message;
  }
  if (read_back("PEMI2.DAT") != text) return "reading changed the file";
  return {};
}

}  // namespace fuzz_check
