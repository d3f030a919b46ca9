// A replay: a run's input script from its start, with a header that tells how the run began
// and what its shown game ends with. The header's lines start with '#', so the input-script
// reader plays a replay as it plays any script. docs/replay-format.md describes the format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "run/input_script.h"

namespace host {

inline constexpr int kReplayFormat = 1;
// Far beyond a long evening's run (a five-round game takes some 120 KB), and small enough to
// be read whole.
inline constexpr std::size_t kLongestReplay = std::size_t{32} << 20;

// The longest a replay may be, in vertical blanks: 2^23, some 41 hours at 56.42 a second. A
// five-round game takes some 14,000 and the waits at its results are the player's, so a whole
// evening of games fits many times over; a check never runs longer than this, and a replay
// past it is neither made nor read.
inline constexpr std::uint64_t kLongestReplayBlanks = std::uint64_t{1} << 23;

struct ReplayClaims {
  std::uint64_t game = 0;     // the shown game: 1 for the run's first
  long score = 0;             // its final score, as the results show it
  int round = 0;              // the round it ended in
  std::uint64_t end = 0;      // the blank whose frame-log line first shows its results
  std::uint32_t log_crc = 0;  // CRC-32 of the frame log's lines from blank 0 to `end`
};

struct ReplayHeader {
  int format = kReplayFormat;
  std::string version;  // the program that made it
  std::string best;     // the best score file's number when the run started; "none": no file
  std::optional<std::uint32_t> picture;  // CRC-32 of the title picture file, if there was one
  ReplayClaims claims;
};

struct Replay {
  ReplayHeader header;
  InputScript script;  // with its time; the last event is at claims.end
};

// Parses a replay's text; on an error returns nothing and sets `error` to one line that
// starts with `name`.
std::optional<Replay> parse_replay(const std::string& text, const std::string& name,
                                   std::string& error);
// Reads and parses the file; one larger than kLongestReplay is refused by its size.
std::optional<Replay> load_replay(const std::string& path, std::string& error);

std::string format_replay(const Replay& replay);
// Why a replay made of a run cannot be kept ("" when it can): its game ends past the longest
// replay, which no check would read.
std::string unkeepable(const Replay& replay);
// "46597 in round 5".
std::string describe_result(long score, int round);

// Whether `text` is a number as the best score file holds one: an optional sign, digits with
// an optional fraction, an optional exponent, at most 1024 characters.
bool is_best_score_text(const std::string& text);
// The number the game reads from a best score file's start, as text it reads the same way
// (one longer than a header takes, as the shortest text of the same value); "none" when it
// holds none.
std::string best_score_text(const std::string& file_bytes);

}  // namespace host
