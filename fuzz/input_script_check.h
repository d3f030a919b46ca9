// What must hold for any text given as an input script: it is read or refused with one line
// that names the script and the line, the same whatever the pieces the reader gets it in;
// what is read, written back as --record writes it, reads back the same. Shared by the fuzz
// target and the corpus replay test.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "run/input_script.h"
#include "untraced.h"

namespace fuzz_check {

FUZZ_UNTRACED inline bool same_script(const host::InputScript& a, const host::InputScript& b) {
  if (a.time != b.time || a.events.size() != b.events.size()) return false;
  for (std::size_t i = 0; i < a.events.size(); ++i) {
    const host::MouseEvent &x = a.events[i], &y = b.events[i];
    if (x.vblank != y.vblank || x.dx != y.dx || x.dy != y.dy || x.buttons != y.buttons) {
      return false;
    }
  }
  return true;
}

// The script as the streaming reader gives it, its source handing out `chunk` bytes at a
// time; `error` set when it is refused.
FUZZ_UNTRACED inline host::InputScript read_streamed(const std::string& text, std::size_t chunk,
                                                     std::string& error) {
  host::InputScriptReader reader(host::text_source(text, chunk), "in.txt");
  host::InputScript script;
  script.time = reader.time();
  for (; reader.next(); reader.advance()) script.events.push_back(*reader.next());
  error = reader.error();
  return script;
}

FUZZ_UNTRACED inline std::string check_input_script(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const host::InputScript script = read_streamed(text, text.size() + 1, error);
  // Pieces of one byte, and of a size the input picks: a line across pieces reads the same.
  const std::size_t chunks[] = {1, size > 0 ? std::size_t{1} + data[0] % 7 : 3};
  for (const std::size_t chunk : chunks) {
    std::string piecewise_error;
    const host::InputScript piecewise = read_streamed(text, chunk, piecewise_error);
    if (piecewise_error != error || !same_script(piecewise, script)) {
      return "read in pieces of " + std::to_string(chunk) + " it reads differently";
    }
  }
  if (!error.empty()) {
    if (error.rfind("in.txt:", 0) != 0) return "the error does not name the script: " + error;
    std::size_t at = 7, digits = 0;
    while (at < error.size() && error[at] >= '0' && error[at] <= '9') ++at, ++digits;
    if (digits == 0 || error.compare(at, 2, ": ") != 0) return "no line number: " + error;
    const long line = std::stol(error.substr(7, digits));
    const long lines = 1 + static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    if (line < 1 || line > lines) return "a line number beyond the script: " + error;
    if (error.find('\n') != std::string::npos || error.find('\r') != std::string::npos) {
      return "the error takes more than one line";
    }
    return {};
  }
  for (std::size_t i = 0; i < script.events.size(); ++i) {
    if (script.events[i].buttons > 3) return "buttons beyond 3";
    if (i > 0 && script.events[i].vblank < script.events[i - 1].vblank) {
      return "vblanks go back";
    }
  }
  std::string again = script.time ? host::format_time_line(*script.time) : "";
  for (const host::MouseEvent& event : script.events) again += host::format_event_line(event);
  const auto reread = host::parse_input_script(again, "again.txt", error);
  if (!reread) return "the script as written back is refused: " + error;
  if (!same_script(script, *reread)) return "the script as written back reads differently";
  return {};
}

}  // namespace fuzz_check
