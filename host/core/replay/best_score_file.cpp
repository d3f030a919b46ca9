/*
 * Answers questions about the best score file with the game's own read limit and number parser, so
 * the host sees the number that the game would see.
 */
#include "replay/best_score_file.h"

#include <cstdint>

#include "dos/dos_services.h"
#include "game_facts.h"

namespace host {

std::optional<double> best_score_in(const std::string& bytes) {
  double value = 0.0;
  if (!read_score_number(bytes.data(), bytes.size(), value)) return std::nullopt;
  return value;
}

bool read_best_file(std::string& bytes) {
  return dos_read_file(BEST_SCORE_FILE, SCORE_FILE_READ_LIMIT, DosRead::kStart, bytes);
}

bool best_file_holds(long shown_score) {
  std::string bytes;
  // The range is checked first, since the cast below could turn a `long` outside 32 bits into
  // another score.
  if (shown_score < INT32_MIN || shown_score > INT32_MAX || !read_best_file(bytes)) return false;
  return score_file_holds_shown(bytes.data(), bytes.size(), static_cast<std::int32_t>(shown_score));
}

}  // namespace host
