// What must hold for any text given as an input script: it is read or refused with one line
// that names the script and the line; what is read, written back as --record writes it, reads
// back the same. Shared by the fuzz target and the corpus replay test.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "input_script.h"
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

FUZZ_UNTRACED inline std::string check_input_script(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto script = host::parse_input_script(text, "in.txt", error);
  if (!script) {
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
  for (std::size_t i = 0; i < script->events.size(); ++i) {
    if (script->events[i].buttons > 3) return "buttons beyond 3";
    if (i > 0 && script->events[i].vblank < script->events[i - 1].vblank) {
      return "vblanks go back";
    }
  }
  std::string again = script->time ? host::format_time_line(*script->time) : "";
  for (const host::MouseEvent& event : script->events) again += host::format_event_line(event);
  const auto reread = host::parse_input_script(again, "again.txt", error);
  if (!reread) return "the script as written back is refused: " + error;
  if (!same_script(*script, *reread)) return "the script as written back reads differently";
  return {};
}

}  // namespace fuzz_check
