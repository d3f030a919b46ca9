/*
 * Converts a replay's text between absolute blanks and the steps between them, in both directions.
 * Both functions keep a running blank that starts at 0, so the first event's step is its whole
 * blank, and the event lines must stay in order.
 */
#include "replay/replay_link.h"

#include <sstream>

#include "text/whole_number.h"
#include "text/words.h"

namespace host {

std::string replay_link_text(const Replay& replay) {
  Replay bare = replay;
  bare.script.events.clear();
  std::string text = format_replay(bare);
  std::uint64_t last = 0;
  for (const MouseEvent& event : replay.script.events) {
    MouseEvent relative = event;
    // Events at blanks 100, 101 and 103 become +100, +1 and +2.
    relative.vblank = event.vblank - last;
    last = event.vblank;
    text += '+';
    text += format_event_line(relative);
  }
  return text;
}

std::optional<std::string> replay_from_link_text(const std::string& text, const std::string& name,
                                                 std::string& error) {
  if (text.size() > kLongestReplay) {
    error = tr("%1 is larger than a replay can be", {name});
    return std::nullopt;
  }
  std::istringstream in(text);
  std::string line, out;
  std::uint64_t last = 0;
  int number = 0;
  while (std::getline(in, line)) {
    // Each line read gives one line out, so line numbers in parse_replay's errors fit the link's
    // text too.
    ++number;
    if (line.empty() || line[0] != '+') {
      out += line + "\n";
      continue;
    }
    const auto space = line.find(' ');
    // With no space in the line the count is huge and substr takes the whole rest; the test below
    // then refuses the line.
    const auto step = parse_whole_number(line.substr(1, space - 1), Sign::kNone);
    if (space == std::string::npos || !step || *step > (1LL << 40)) {
      error = name + ":" + std::to_string(number) + ": " + tr("expected '+D DX DY BUTTONS'");

      return std::nullopt;
    }
    last += static_cast<std::uint64_t>(*step);
    out += std::to_string(last) + line.substr(space) + "\n";
  }
  if (!parse_replay(out, name, error)) return std::nullopt;
  return out;
}

}  // namespace host
