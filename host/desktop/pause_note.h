// The notes the window shows over its picture, drawn by the host with the machine's own font,
// light text on a dark box, never into the machine: "paused — click to resume" over the dimmed
// picture while the mouse is released, the card that says how to start and play while the
// first frame waits for the player, and the host's short notes (a screenshot saved, the
// folder it plays in). Pure pixels, so that the presenter only has to put them on the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen_geometry.h"

namespace host {

// The note's light colour: never one of the dimmed picture's, so that it can be found.
inline constexpr std::uint32_t kNoteInk = 0xE8E8E8;

struct NotePicture {
  int w = 0, h = 0;
  std::vector<std::uint32_t> argb;  // 0xAARRGGBB, row by row
};

// Lines of printable ASCII and the dash "—", each centred in one box; any other character
// shows as "?".
NotePicture note_picture(const std::vector<std::string>& lines);
NotePicture pause_note();
// How to start and play, shown below the middle of the picture, where the disc waits.
NotePicture start_card();
// The host's short notes for the player (a screenshot saved, the folder it plays in), a line
// each: a line too wide for the picture keeps its end, which names the file.
NotePicture host_note(const std::vector<std::string>& lines);

// Puts `note` over `picture` (640 x 400 0xXXRRGGBB words, the host's copy, never the
// machine's) near its top, in the middle: below the text screen's first row, above the
// results in the middle and the disc where a game starts.
void put_note_at_top(const NotePicture& note, std::uint32_t* picture);

// Where a note of `note_w` x `note_h` goes over the picture's place: in the middle, as many
// times the font's size as the picture is of its own (at least once, and no wider than the
// place while more than once), so that it reads alike at every size.
struct NotePlace {
  int x = 0, y = 0, times = 1;
};
NotePlace place_note(const Placement& picture, int note_w, int note_h);

}  // namespace host
