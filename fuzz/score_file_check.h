// What must hold for any bytes in the best-score file: reading it gives the number that
// "%lf" takes from its first 4 KiB (decimal only; the default when there is none or it is
// not finite), leaves the file as it was, and never stops the program. The reading is checked
// in memory and, where the check takes the files, through a file in the current directory.
// Shared by the fuzz target and the corpus replay test.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "game.h"
#include "scratch_fuzz_target.h"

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

inline std::string score_file_fault(const std::uint8_t* data, std::size_t size, Files files) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const double expected = expected_score(text.substr(0, SCORE_FILE_WINDOW));
  auto wrong = [&](double read) -> std::string {
    if (!std::isfinite(read)) return "the best score is not finite";
    if (read == expected && std::signbit(read) == std::signbit(expected)) return {};
    char message[128];
    std::snprintf(message, sizeof message, "read %.17g, expected %.17g", read, expected);
    return message;
  };
  if (std::string fault = wrong(high_score_from(text.data(), text.size())); !fault.empty()) {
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
  if (std::string fault = wrong(high_score); !fault.empty()) return fault + " from the file";
  if (read_back("PEMI2.DAT") != text) return "reading changed the file";
  return {};
}

inline std::string check_score_file(const std::uint8_t* data, std::size_t size) {
  return score_file_fault(data, size, Files::kUse);
}

}  // namespace fuzz_check
