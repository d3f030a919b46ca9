// Where the host's notes go over the picture (the pause note, the short notes): in a band
// clear of the text screen's first and last rows, of the results in the middle (rows 8 to 12)
// and of the player's disc. Near the top unless the disc reaches into that band, then near
// the bottom. The window and the page place their notes alike from these rows.
#pragma once

namespace pc98 {
class Machine;
}

namespace host {

enum class NoteBand { kTop, kBottom };

// Rows [top, bottom) of the 640 x 400 picture, in its dots.
struct DotRows {
  int top = 0, bottom = 0;
};

// Between text row 0 and the results' first row (8), and between their last (12) and row 23,
// which holds the game's messages.
inline constexpr DotRows kTopBand{16, 128};
inline constexpr DotRows kBottomBand{208, 368};
// A note keeps this far inside its band, away from the text row beyond it.
inline constexpr int kNoteInset = 8;

DotRows band_rows(NoteBand band);
// The row a note keeps to: where it starts in the top band, where it ends in the bottom one.
int note_edge(NoteBand band);
// The first row of a note `note_h` dots tall in `band`.
int note_top(NoteBand band, int note_h);

// The band for a note over the machine's shown page now: read from its planes (the disc is
// the page's only colour 6), never written. No graphics, or no disc: the top band.
NoteBand note_band(const pc98::Machine& machine);

}  // namespace host
