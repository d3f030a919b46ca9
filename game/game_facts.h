// The game's facts that its hosts need: the names of its files, how it reads the best score
// file's number, and the results of the game it last showed. The game keeps them here and a
// host reads them here, never off the screen, so that a change to a screen cannot quietly
// change what a host learns. Plain data and functions, no state of the machine.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char TITLE_PICTURE_FILE[] = "qx2.pi";
inline constexpr char BEST_SCORE_FILE[] = "PEMI2.DAT";

// Where in the best score file the number must start: the widest number "%lf" prints has 317
// characters, and a hand-edited file may put blanks or a line end around it. A number that
// starts there is read to its end, up to SCORE_FILE_READ_LIMIT; whatever lies further on is
// ignored, so a file far larger than any score costs no more than a small one.
inline constexpr std::size_t SCORE_FILE_WINDOW = 4096;
inline constexpr std::size_t SCORE_FILE_READ_LIMIT = 16 * SCORE_FILE_WINDOW;

// The number in a best score file's text, where the game finds it: after a UTF-8 byte-order
// mark (a Windows editor's) and white space, an optional sign, digits with an optional
// fraction and an optional exponent, starting within SCORE_FILE_WINDOW and read no further
// than SCORE_FILE_READ_LIMIT.
struct ScoreNumber {
  std::size_t start = 0;
  std::size_t length = 0;  // 0: the text holds none
};
ScoreNumber find_score_number(const char* text, std::size_t size);
// That number's value as "%lf" takes it, whatever the C library's locale; false when the text
// holds none or it is not finite.
bool read_score_number(const char* text, std::size_t size, double& value);
// Whether a best score file's text holds a score that a game whose results show `shown` saved,
// and not a better one: the file holds the score to six decimals and the screen its whole
// part, so the game's own file holds at most `shown` plus one (143.9999996 is shown as 143 and
// saved as 144.000000).
bool score_file_holds_shown(const char* text, std::size_t size, std::int32_t shown);

// The results of the game the results screen showed last, filled in by the game as it shows
// them. `showings` grows by one with each showing, so a host that remembers it sees a new one.
struct GameResults {
  std::uint64_t showings = 0;  // results shown so far in the run; 0: none yet
  bool on_screen = false;      // shown, and not yet left by the click for another game
  std::int32_t score = 0;      // the final score as the results show it
  std::int16_t round = 0;      // the round it ended in, as the status line showed it
  bool high_score = false;     // "You got HIGH SCORE": the score equals or beats the best
  // ... and its save did not fail ("Can't save HIGH SCORE" otherwise). The file may still hold
  // a better best that another game sharing it saved meanwhile: score_file_holds_shown tells.
  bool saved = false;
};
const GameResults& shown_results();
