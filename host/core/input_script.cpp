/*
 * Reads a mouse script from disk and turns it into an optional start time and a list of events, or
 * into one error message. load_input_script checks the file, reads it whole within the size limit
 * and hands the text to parse_input_script, which stops at the first bad line. The two format
 * functions write single lines with the fields in the order the parser reads them.
 */
#include "input_script.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>

#include "whole_number.h"

namespace host {
namespace {

// Extraction with >> skips runs of whitespace, so indentation, tabs and repeated spaces make no
// empty words. A blank line gives an empty vector.
std::vector<std::string> split_words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

std::optional<InputScript> parse_input_script(const std::string& text, const std::string& name,
                                              std::string& error) {
  InputScript script;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool seen_item = false;
  // Captures `number` by reference, so the message names the line being parsed at that moment;
  // blank and comment lines count too. The nullopt it returns converts to the parser's empty
  // result.
  auto fail = [&](const std::string& what) {
    error = name + ":" + std::to_string(number) + ": " + what;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto words = split_words(line);
    if (words.empty() || words[0][0] == '#') continue;
    if (words[0] == "time") {
      // The flag is set by events and by 'time' itself, so a second 'time' line is refused just
      // like one that follows an event.
      if (seen_item) return fail("'time' must be the first item");
      const auto seconds =
          words.size() == 2 ? parse_whole_number(words[1], Sign::kAllowed) : std::nullopt;
      // The parsed value can be wider than long, for example where long has 32 bits, so the range
      // is checked before the cast below.
      if (!seconds || *seconds < std::numeric_limits<long>::min() ||
          *seconds > std::numeric_limits<long>::max()) {
        return fail("expected 'time SECONDS' with a whole number of seconds");
      }
      script.time = static_cast<long>(*seconds);
      seen_item = true;
      continue;
    }
    seen_item = true;
    if (words.size() != 4)
      return fail("expected 'V DX DY BUTTONS', got " + std::to_string(words.size()) + " fields");
    const auto v = parse_whole_number(words[0], Sign::kAllowed);
    const auto dx = parse_whole_number(words[1], Sign::kAllowed);
    const auto dy = parse_whole_number(words[2], Sign::kAllowed);
    const auto buttons = parse_whole_number(words[3], Sign::kAllowed);
    if (!v || *v < 0) return fail("vblank '" + words[0] + "' is not a whole number >= 0");
    if (!dx) return fail("DX '" + words[1] + "' is not an integer");
    if (!dy) return fail("DY '" + words[2] + "' is not an integer");
    if (!buttons || *buttons < 0 || *buttons > 3) {
      return fail("BUTTONS '" + words[3] + "' is not 0, 1, 2 or 3");
    }
    const auto vblank = static_cast<std::uint64_t>(*v);
    // Equal vblanks pass, so several events may share one blank: 5, 5, 7 is accepted, while 5 then
    // 4 fails.
    if (!script.events.empty() && vblank < script.events.back().vblank) {
      return fail("vblank " + words[0] + " is before the previous line's " +
                  std::to_string(script.events.back().vblank));
    }
    script.events.push_back({vblank, *dx, *dy, static_cast<std::uint8_t>(*buttons)});
  }
  return script;
}

std::string format_time_line(long time) { return "time " + std::to_string(time) + "\n"; }

// to_string promotes the 8-bit `buttons` to int, so it prints as a number such as "3", not as a
// character.
std::string format_event_line(const MouseEvent& event) {
  return std::to_string(event.vblank) + " " + std::to_string(event.dx) + " " +
         std::to_string(event.dy) + " " + std::to_string(event.buttons) + "\n";
}

std::optional<InputScript> load_input_script(const std::string& path, std::string& error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  const std::string too_long = "input script " + path + " is longer than " +
                               std::to_string(kLongestInputScript >> 20) + " MiB";
  std::string text;
  // A directory opens for reading; a file's size is known at once, a pipe's or a device's
  // only once it is read.
  struct stat status {};
  if (in && fstat(fileno(in.get()), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      error = "cannot read input script " + path + ": " + std::strerror(EISDIR);
      return std::nullopt;
    }
    if (S_ISREG(status.st_mode)) {
      // A regular file that is too long is refused before anything is read. Other kinds are caught
      // by the running total in the loop below.
      if (static_cast<std::uintmax_t>(status.st_size) > kLongestInputScript) {
        error = too_long;
        return std::nullopt;
      }
      text.reserve(static_cast<std::size_t>(status.st_size));
    }
  }
  // When the open failed the loop body never runs, and the check after it reports the error.
  for (char buffer[65536]; in;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, in.get());
    // Checked before the append, so `text` never grows past the limit; a file of exactly that
    // length still passes.
    if (text.size() + got > kLongestInputScript) {
      error = too_long;
      return std::nullopt;
    }
    text.append(buffer, got);
    // A short read means either the end of the file or a failure; ferror below tells them apart.
    if (got < sizeof buffer) break;
  }
  if (!in || std::ferror(in.get())) {
    error = "cannot read input script " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return parse_input_script(text, path, error);
}

}  // namespace host
