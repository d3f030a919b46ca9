// The frame log: one JSON object a line for each vertical blank, describing what the
// monitor shows during the refresh that follows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc98 {
class Machine;
}

namespace host {

// CRC-32 of the displayed page's planes, blue, red, green, intensity, 32,000 bytes each.
std::uint32_t display_page_crc(const pc98::Machine& machine);
// The 16 colours on screen as "rgb" hex triples separated by blanks.
std::string palette_text(const pc98::Machine& machine);
std::vector<std::string> text_rows(const pc98::Machine& machine);
std::string json_string(const std::string& utf8);

class FrameLog {
 public:
  // The line for the blank the machine's clock has just reached. The text rows are carried
  // on the first line and whenever the characters differ from the last line that had them.
  std::string line(const pc98::Machine& machine);

 private:
  bool first_ = true;
  std::vector<std::string> last_text_;
};

}  // namespace host
