// Mouse input scripts: what a test or a recorded session feeds the headless machine.
//
//   # comment             blank lines and lines starting with '#' are ignored
//   time 946684800        optional first item: the calendar time of the machine's clock
//   V DX DY BUTTONS       at vblank V the mouse moves by DX, DY and its buttons become BUTTONS
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct MouseEvent {
  std::uint64_t vblank = 0;
  std::int64_t dx = 0;
  std::int64_t dy = 0;
  std::uint8_t buttons = 0;  // 0 none, 1 left, 2 right, 3 both
};

struct InputScript {
  std::optional<long> time;
  std::vector<MouseEvent> events;  // in order of vblank, never decreasing
};

// Parses a script's text. On an error returns nothing and sets `error` to a message that
// names the line: "<name>:<line>: <what is wrong>".
std::optional<InputScript> parse_input_script(const std::string& text, const std::string& name,
                                              std::string& error);
// Longer than any script a game can use (a line for every blank of the longest run is some
// 80 MB): a file without end, such as a device, is refused before it fills the memory.
inline constexpr std::size_t kLongestInputScript = std::size_t{128} << 20;

// Reads the script file at `path` and parses it; a file that cannot be read, a directory, or
// one longer than kLongestInputScript is an error too.
std::optional<InputScript> load_input_script(const std::string& path, std::string& error);

// The text of a script, as --record writes it.
std::string format_time_line(long time);
std::string format_event_line(const MouseEvent& event);

}  // namespace host
