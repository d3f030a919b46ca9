/*
 * Chooses a note's band by scanning the top band of the shown page for the disc's colour, and
 * turns the band into rows. The bottom band is the fallback and is not itself scanned.
 */
#include "display/note_band.h"

#include <cstdint>

#include "machine/machine.h"
#include "machine/video_memory.h"

namespace host {
namespace {

// The player's colour: red and green set, blue and intensity clear.
constexpr int kDiscColour = 6;

// Whether any dot of `rows` on the shown page is the disc's colour.
bool disc_in(const pc98::Machine& machine, DotRows rows) {
  using pc98::VideoMemory;
  const int page = machine.video.display_page();
  const std::uint8_t* planes[VideoMemory::kPlanes];
  for (int p = 0; p < VideoMemory::kPlanes; ++p) planes[p] = machine.video.plane_data(page, p);
  auto wanted = [](int plane) { return (kDiscColour >> plane) & 1; };
  for (int i = rows.top * VideoMemory::kRowBytes; i < rows.bottom * VideoMemory::kRowBytes; ++i) {
    // Each bit stands for one of eight dots and survives only if every plane agrees with colour 6:
    // planes 1 and 2 set, the others clear.
    std::uint8_t match = 0xFF;
    for (int p = 0; p < VideoMemory::kPlanes; ++p) {
      match &= wanted(p) ? planes[p][i] : static_cast<std::uint8_t>(~planes[p][i]);
    }
    if (match) return true;
  }
  return false;
}

}  // namespace

DotRows band_rows(NoteBand band) { return band == NoteBand::kTop ? kTopBand : kBottomBand; }

int note_edge(NoteBand band) {
  return band == NoteBand::kTop ? kTopBand.top + kNoteInset : kBottomBand.bottom - kNoteInset;
}

int note_top(NoteBand band, int note_h) {
  // A 20-dot note in the bottom band starts at 368 - 8 - 20 = 340.
  return band == NoteBand::kTop ? note_edge(band) : note_edge(band) - note_h;
}

NoteBand note_band(const pc98::Machine& machine) {
  if (!machine.graphics_on()) return NoteBand::kTop;
  return disc_in(machine, kTopBand) ? NoteBand::kBottom : NoteBand::kTop;
}

}  // namespace host
