// The notes the window shows over its picture, drawn by the host with the machine's own font,
// light text on a dark box, never into the machine: "paused — click to resume" over the dimmed
// picture while the mouse is released, the card that says how to start and play while the
// first frame waits for the player, and the host's short notes (a screenshot saved, the
// folder it plays in), the pause note and the short notes in the band that keeps them clear
// of the results and of the disc (note_band.h). Pure pixels, so that the presenter only has to put
// them on the screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/note_band.h"
#include "display/screen_geometry.h"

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
// The line of a note_picture whose glyphs take dot row `y` of it; -1 for its margins and the
// gaps between lines.
int note_line_at(int y);
NotePicture pause_note();
// Paused while a replay is watched, where Space resumes.
NotePicture watching_pause_note();
// How to start and play, shown below the middle of the picture, where the disc waits.
NotePicture start_card();
// The replays kept in the game's folder, `rows` of them, the one at `chosen` marked; the
// rows start at line kFirstShelfLine of the picture.
inline constexpr int kFirstShelfLine = 2;
NotePicture shelf_card(const std::vector<std::string>& rows, std::size_t chosen,
                       std::size_t unreadable);
// Over the picture while a replay plays: its band (replay_band) and the keys that work.
NotePicture watching_band(const std::string& band);
// At the end of a watched replay named by `band`: what the viewer may do next.
NotePicture watched_end_card(const std::string& band);
// With a score server set, before the machine starts: the choice of free play, a ranked run
// or today's run, in the middle of the window.
NotePicture run_choice_card();
// The host's short notes for the player (a screenshot saved, the folder it plays in), a line
// each: a line too wide for the picture keeps its end, which names the file.
NotePicture host_note(const std::vector<std::string>& lines);

// One picture of `first` above `second`, each centred, a line's gap between them: two notes
// that share a band (the pause note and a short note told while paused).
NotePicture stack_notes(const NotePicture& first, const NotePicture& second);

// Puts `note` over `picture` (640 x 400 0xXXRRGGBB words, the host's copy, never the
// machine's) in `band`, in the middle across.
void put_note_in_band(const NotePicture& note, NoteBand band, std::uint32_t* picture);

// Where a note of `note_w` x `note_h` goes over the picture's place: in `band`, or with none
// in the middle (the start card, whose own picture keeps the disc clear), as many times the
// font's size as the picture is of its own (at least once, and no wider than the place while
// more than once), so that it reads alike at every size.
struct NotePlace {
  int x = 0, y = 0, times = 1;
};
NotePlace place_note(const Placement& picture, int note_w, int note_h,
                     std::optional<NoteBand> band = std::nullopt);

}  // namespace host
