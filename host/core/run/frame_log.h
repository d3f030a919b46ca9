// The frame log: one JSON object a line for each vertical blank, describing what the
// monitor shows during the refresh that follows it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/text_screen.h"
#include "run/page_crc.h"

namespace pc98 {
class Machine;
}

namespace host {

// CRC-32 of the displayed page's planes, blue, red, green, intensity, 32,000 bytes each.
std::uint32_t display_page_crc(const pc98::Machine& machine);
std::vector<std::string> text_rows(const pc98::Machine& machine);
std::string json_string(const std::string& utf8);

class FrameLog {
 public:
  // The line for the blank the machine's clock has just reached, valid until the next call.
  // The text rows are carried on the first line and whenever the characters differ from the
  // last line that had them.
  const std::string& line(const pc98::Machine& machine);

 private:
  // What a page's CRC was at a generation of its contents: a page that has not been written
  // since (the splash held, the results waiting for a click) is not read again.
  struct KnownCrc {
    bool known = false;
    std::uint64_t generation = 0;
    std::uint32_t crc = 0;
  };
  std::uint32_t page_crc(const pc98::Machine& machine);

  // Brings rows_ up to the text screen, reading again only the rows whose cells changed.
  // Returns whether any row's text changed.
  bool read_text(const pc98::TextScreen& text);

  const pc98::Machine* machine_ = nullptr;  // the one the remembered values belong to
  bool first_ = true;
  // The text screen as the last line saw it: its cells and its rows as text.
  std::uint64_t text_generation_ = 0;
  std::array<std::array<pc98::TextCell, pc98::TextScreen::kColumns>, pc98::TextScreen::kRows>
      cells_{};
  std::vector<std::string> rows_ = std::vector<std::string>(pc98::TextScreen::kRows);
  // The same as JSON strings, as a line carries them: escaped once, when the row changes.
  std::vector<std::string> rows_json_ =
      std::vector<std::string>(pc98::TextScreen::kRows, std::string("\"\""));
  std::string row_scratch_;  // a row read afresh, kept for its capacity
  // The palette's text as the last line wrote it, and the palette's generation then.
  bool palette_known_ = false;
  std::uint64_t palette_generation_ = 0;
  std::string palette_text_;
  std::array<KnownCrc, 2> page_crcs_{};
  // A page that was written is read from the last one read, whichever it was: the two pages
  // shown at two blanks in a row differ by one frame's motion.
  IncrementalPageCrc shown_crc_;
  std::string out_;
};

}  // namespace host
