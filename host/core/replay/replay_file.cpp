/*
 * Turns replays into text and back, and refuses a text that is not a whole, consistent replay.
 * Reading goes over the same text twice: parse_replay takes the '#replay' lines itself, passing
 * each field to take_field, and then leaves the input to the script parser. Only then can the two
 * halves be held against each other: the last event must fall on the blank that the header gives
 * as the end. Failures come back as one line of text for the player, not as exceptions. The best
 * score travels as text, so that its digits are kept where they fit.
 */
#include "replay/replay_file.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "files/durable_file.h"
#include "game_facts.h"
#include "text/byte_order_mark.h"
#include "text/whole_number.h"
#include "text/words.h"

namespace host {
namespace {

constexpr std::size_t kLongestBestText = 1024;
constexpr std::size_t kLongestVersion = 32;
constexpr int kLastRound = 5;
constexpr std::uint64_t kMostGames = 1'000'000;
// The fields that parse_replay requires after the format line; a key added here needs its branch
// in take_field and its line in format_replay, or replays written here are refused when read.
// 'format' is not among them because the first line is handled apart.
const char* const kKeys[] = {"version", "best",  "picture", "game",
                             "score",   "round", "end",     "log-crc"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The test for empty is needed because all_of is true of an empty range.
bool is_digits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// Takes exactly what hex32 writes: eight digits, lower case. "0000001f" gives 31, while "1f" and
// "0000001F" give nothing.
std::optional<std::uint32_t> parse_hex32(const std::string& text) {
  if (text.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    const char* digits = "0123456789abcdef";
    const char* at = std::strchr(digits, c);
    // strchr also finds the terminating zero of `digits`, so a zero byte in the text would
    // otherwise count as a digit of value 16.
    if (!at || c == '\0') return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(at - digits);
  }
  return value;
}

// The zero padding matters: parse_hex32 refuses fewer than eight digits. The buffer holds those
// eight and the terminator.
std::string hex32(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

bool is_version_text(const std::string& text) {
  if (text.empty() || text.size() > kLongestVersion) return false;
  for (const char c : text) {
    if (!is_digit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '.' &&
        c != '-' && c != '+' && c != '~') {
      return false;
    }
  }
  return true;
}

// One header field's value into the header; "" or why it is refused.
std::string take_field(ReplayHeader& header, const std::string& key, const std::string& value) {
  ReplayClaims& claims = header.claims;
  // Tried for every key, though only the numeric branches look at it; for a version or a CRC an
  // empty result means nothing.
  const auto whole = parse_whole_number(value, Sign::kAllowed);
  if (key == "version") {
    if (!is_version_text(value)) return tr("the version is not a program version");
    header.version = value;
  } else if (key == "best") {
    if (value != "none" && !is_best_score_text(value)) return tr("the best score is not a number");
    header.best = value;
  } else if (key == "picture") {
    // "none" is not eight characters long, so it parses to nothing, and that leaves the header
    // without a picture.
    const auto crc = parse_hex32(value);
    if (value != "none" && !crc) {
      return tr("the picture is neither 'none' nor a CRC of 8 hex digits");
    }
    header.picture = crc;
  } else if (key == "game") {
    // The test against 1 comes before the cast: a negative number made unsigned would be huge.
    if (!whole || *whole < 1 || static_cast<std::uint64_t>(*whole) > kMostGames)
      return tr("the game is not a number from 1 to %1", {std::to_string(kMostGames)});
    claims.game = static_cast<std::uint64_t>(*whole);
  } else if (key == "score") {
    if (!whole || *whole < INT32_MIN || *whole > INT32_MAX) return tr("the score is not a score");
    claims.score = static_cast<long>(*whole);
  } else if (key == "round") {
    if (!whole || *whole < 1 || *whole > kLastRound)
      return tr("the round is not a number from 1 to %1", {std::to_string(kLastRound)});
    claims.round = static_cast<int>(*whole);
  } else if (key == "end") {
    if (!whole || *whole < 0) return tr("the end is not a vertical blank");
    // The same bound that unkeepable applies before a replay is made, so what passes there is not
    // refused here for its length.
    if (static_cast<std::uint64_t>(*whole) > kLongestReplayBlanks) {
      return tr("the end, blank %1, is past the longest replay, %2 blanks",
                {value, std::to_string(kLongestReplayBlanks)});
    }
    claims.end = static_cast<std::uint64_t>(*whole);
  } else if (key == "log-crc") {
    const auto crc = parse_hex32(value);
    if (!crc) return tr("the log's CRC is not 8 hex digits");
    claims.log_crc = *crc;
  } else {
    return tr("unknown field '%1'", {key});
  }
  return "";
}

// `text` with the C library's decimal point in place of '.', or the other way round: strtod
// and snprintf use the locale's.
std::string with_point(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A number longer than a header takes (a file may hold one up to the game's read limit) as
// the shortest plain decimal that the game reads as the same double; "none" past the largest
// double, which the game reads as no number. The largest double takes 309 digits and the
// smallest 324 decimals here, well within a header.
std::string shortest_same_number(const std::string& number) {
  // Tries more and more decimals until the text reads back as the same double: for 0.5, no
  // decimals give "0", which differs, and one gives "0.5", which ends the loop. The buffer has
  // room for a sign, 309 digits, the point and 340 decimals. The point becomes '.' only after the
  // loop, since strtod expects the locale's.
  double value = 0.0;
  if (!read_score_number(number.data(), number.size(), value)) return "none";
  const std::string point = localeconv()->decimal_point;
  char text[800] = "";
  for (int decimals = 0; decimals <= 340; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return with_point(text, point, ".");
}

}  // namespace

bool is_best_score_text(const std::string& text) {
  const ScoreNumber found = find_score_number(text.data(), text.size());
  // The number must fill the whole text: one that starts later or leaves characters over is
  // refused, though the same bytes could pass in a score file.
  return !text.empty() && text.size() <= kLongestBestText && found.start == 0 &&
         found.length == text.size();
}

std::string best_score_text(const std::string& file_bytes) {
  const ScoreNumber found = find_score_number(file_bytes.data(), file_bytes.size());
  if (found.length == 0) return "none";
  const std::string number = file_bytes.substr(found.start, found.length);
  // Up to 1024 characters the file's own digits are kept as they are; only from 1025 on is the
  // number rewritten.
  return number.size() <= kLongestBestText ? number : shortest_same_number(number);
}

std::optional<Replay> parse_replay(const std::string& text, const std::string& name,
                                   std::string& error) {
  Replay replay;
  std::istringstream in(without_byte_order_mark(text));
  std::string line;
  int number = 0;
  std::vector<std::string> seen;
  auto fail = [&](const std::string& what) {
    error = name + ":" + std::to_string(number) + ": " + what;
    return std::nullopt;
  };
  bool first = true;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Past the first line, whatever lacks this prefix is skipped here and left to the script
    // parser below.
    if (line.rfind("#replay ", 0) != 0) {
      if (first) return fail(tr("not a pemi2 replay: it does not start with '#replay format'"));
      continue;
    }
    std::istringstream words(line.substr(8));
    std::string key, value, more;
    words >> key >> value;
    if (value.empty() || (words >> more))
      return fail(tr("expected '#replay KEY VALUE', got '%1'", {line.substr(0, 60)}));
    if (first) {
      const auto format = parse_whole_number(value, Sign::kNone);
      // Digits alone that still do not parse are a number too large for the parser, which deserves
      // a clearer answer than "not a replay".
      if (key == "format" && !format && is_digits(value)) {
        return fail(tr("format %1 is larger than any replay format; this one reads format %2",
                       {value.substr(0, 24) + (value.size() > 24 ? "..." : ""),
                        std::to_string(kReplayFormat)}));
      }
      if (key != "format" || !format) {
        return fail(tr("not a pemi2 replay: it does not start with '#replay format'"));
      }
      // Decided before any other field is read, so a newer replay gets this message and not a
      // complaint about a field unknown here.
      if (*format > kReplayFormat) {
        error = name + ": " +
                tr("a replay of format %1, made by a newer pemi2; this one reads format %2",
                   {value, std::to_string(kReplayFormat)});
        return std::nullopt;
      }
      if (*format < 1) return fail(tr("format %1 is no replay format", {value}));
      replay.header.format = static_cast<int>(*format);
      first = false;
      continue;
    }
    for (const std::string& earlier : seen) {
      if (earlier == key) return fail(tr("a second '%1' field", {key}));
    }
    // 'format' never enters this list, so a second format line ends in take_field as an unknown
    // field.
    seen.push_back(key);
    if (std::string refused = take_field(replay.header, key, value); !refused.empty()) {
      return fail(refused);
    }
  }
  // Still set only when the text had no line at all, since a first line either fails or clears it.
  if (first) {
    error = name + ": " + tr("not a pemi2 replay: it is empty");
    return std::nullopt;
  }
  for (const char* key : kKeys) {
    bool found = false;
    for (const std::string& earlier : seen) found = found || earlier == key;
    if (!found) {
      error = name + ": " + tr("no '%1' field: the replay is damaged or cut short", {key});
      return std::nullopt;
    }
  }
  auto script = parse_input_script(text, name, error);
  if (!script) return std::nullopt;
  if (!script->time) {
    error = name + ": " + tr("no 'time' line: a replay starts its clock where the run's did");
    return std::nullopt;
  }
  const std::uint64_t end = replay.header.claims.end;
  // The test for no events comes first because back() on an empty vector is undefined. Events past
  // the end are refused as well as too few, though the message speaks only of the latter.
  if (script->events.empty() || script->events.back().vblank != end) {
    error = name + ": " +
            tr("the input stops before blank %1, where the game ends: the replay is cut short",
               {std::to_string(end)});
    return std::nullopt;
  }
  replay.script = std::move(*script);
  return replay;
}

std::optional<Replay> load_replay(const std::string& path, std::string& error) {
  std::string text;
  if (!files::read_bounded(path, kLongestReplay, files::ReadPart::kWhole, text)) {
    // errno must still be as the read left it, so nothing may come between. The shift turns bytes
    // into MiB: 32 << 20 shows as 32.
    error = errno == EFBIG ? tr("%1 is larger than a replay can be (%2 MiB)",
                                {path, std::to_string(kLongestReplay >> 20)})
                           : tr("cannot read replay %1: %2", {path, std::strerror(errno)});
    return std::nullopt;
  }
  return parse_replay(text, path, error);
}

std::string unkeepable(const Replay& replay) {
  const std::uint64_t end = replay.header.claims.end;
  if (end <= kLongestReplayBlanks) return "";
  return tr("its game ends at blank %1, past the longest replay, %2 blanks",
            {std::to_string(end), std::to_string(kLongestReplayBlanks)});
}

// The format line must stay first, as parse_replay insists on it. The values are written
// unchecked: an empty version or one with a space in it gives a text that parse_replay refuses.
std::string format_replay(const Replay& replay) {
  const ReplayHeader& header = replay.header;
  const ReplayClaims& claims = header.claims;
  std::string text = "#replay format " + std::to_string(header.format) + "\n";
  text += "#replay version " + header.version + "\n";
  text += "#replay best " + header.best + "\n";
  text += "#replay picture " + (header.picture ? hex32(*header.picture) : "none") + "\n";
  text += "#replay game " + std::to_string(claims.game) + "\n";
  text += "#replay score " + std::to_string(claims.score) + "\n";
  text += "#replay round " + std::to_string(claims.round) + "\n";
  text += "#replay end " + std::to_string(claims.end) + "\n";
  text += "#replay log-crc " + hex32(claims.log_crc) + "\n";
  // A script without a time is written without complaint, but the result cannot be read back as a
  // replay.
  if (replay.script.time) text += format_time_line(*replay.script.time);
  for (const MouseEvent& event : replay.script.events) text += format_event_line(event);
  return text;
}

std::string describe_result(long score, int round) {
  return tr("%1 in round %2", {std::to_string(score), std::to_string(round)});
}

}  // namespace host
