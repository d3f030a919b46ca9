// The game's best score file read for the host, always as the game reads it (game_facts.h):
// the number it holds, and whether it holds a game's score.
#pragma once

#include <optional>
#include <string>

namespace host {

// The number the game reads from a best score file's bytes; nothing when they hold none (or
// no finite one). The page's storage compares the file's scores by it.
std::optional<double> best_score_in(const std::string& bytes);
// The bytes the game reads of the best score file in the current folder; false when there is
// none or it cannot be read.
bool read_best_file(std::string& bytes);
// Whether the best score file in the current folder holds a game whose results show
// `shown_score`, and not a better one that another game sharing the file saved meanwhile.
bool best_file_holds(long shown_score);

}  // namespace host
