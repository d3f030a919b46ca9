// Mouse input scripts: what a test or a recorded session feeds the headless machine.
//
//   # comment             blank lines and lines starting with '#' are ignored
//   time 946684800        optional first item: the calendar time of the machine's clock
//   V DX DY BUTTONS       at vblank V the mouse moves by DX, DY and its buttons become BUTTONS
//
// A script is read as the run goes, a line at a time: its memory is that of its longest line,
// whatever its length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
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

// Where a script's bytes come from: a file, or a text in memory.
class ScriptSource {
 public:
  virtual ~ScriptSource() = default;
  // Up to `size` bytes into `into`; 0 at the end, or on a failure with `failure` set.
  virtual std::size_t read(char* into, std::size_t size, std::string& failure) = 0;
};

// A text in memory, handed out at most `chunk` bytes at a time.
std::unique_ptr<ScriptSource> text_source(std::string text, std::size_t chunk = 1 << 16);

// Reads a script's events in order, one line at a time, one event ahead. An error stops it
// with a message that names the line: "<name>:<line>: <what is wrong>".
class InputScriptReader {
 public:
  // A line longer than this is refused, unless it is a comment, whose rest is skipped.
  static constexpr std::size_t kLongestLine = 4096;

  // Reads up to the first event, so that the time line, if any, is known.
  InputScriptReader(std::unique_ptr<ScriptSource> source, std::string name);

  const std::optional<long>& time() const { return time_; }
  // The next event, or null at the end of the script or at an error.
  const MouseEvent* next() const { return has_next_ ? &next_ : nullptr; }
  // Moves on to the event after it.
  void advance();
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool read_line();  // false at the end or a failure of the source
  void fail(const std::string& what);

  std::unique_ptr<ScriptSource> source_;
  std::string name_;
  std::string buffer_;  // bytes read and not yet taken
  std::size_t taken_ = 0;
  bool source_done_ = false;
  std::string line_;
  bool line_cut_ = false;  // the line was longer than kLongestLine
  long line_number_ = 0;
  bool seen_item_ = false;
  std::optional<long> time_;
  MouseEvent next_;
  bool has_next_ = false;
  std::string error_;
};

// Parses a script's text whole. On an error returns nothing and sets `error` to a message
// that names the line.
std::optional<InputScript> parse_input_script(const std::string& text, const std::string& name,
                                              std::string& error);
// Longer than any script a game can use (a line for every blank of the longest run is some
// 80 MB): a file without end, such as a device, is refused before the run goes on for ever.
inline constexpr std::size_t kLongestInputScript = std::size_t{128} << 20;

// Opens the script file at `path` to be read as the run goes. A regular file is read through
// once first, so that an error anywhere in it is told before the run starts; a pipe or a
// device is read only as the run goes, and an error in it ends the run there. A file that
// cannot be read, a directory, or one longer than kLongestInputScript is an error too.
std::unique_ptr<InputScriptReader> open_input_script(const std::string& path, std::string& error);

// The text of a script, as --record writes it.
std::string format_time_line(long time);
std::string format_event_line(const MouseEvent& event);

}  // namespace host
