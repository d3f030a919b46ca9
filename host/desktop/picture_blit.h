// The picture put straight into a window's own pixels, for a display without a fast renderer
// (software GL costs several milliseconds a picture where this costs a fraction of one):
// letter-boxed, each output pixel the picture pixel under it (nearest-neighbour, so whole
// scales are exact and other sizes stay sharp), and, paused, dimmed with the note over it.
// Pure arithmetic on 32-bit 0xXXRRGGBB pixels.
//
// What a refresh costs is kept to what changed: whole scales copy or repeat pixels without a
// lookup, the borders are drawn only when the surface or the place changes, and a picture
// that follows the one drawn last is drawn only in the rows that differ from it.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "display/screen_geometry.h"
#include "pause_note.h"

namespace host {

// Pixels to draw into: rows of `pitch` bytes, `w` x `h` pixels.
struct BlitSurface {
  std::uint8_t* pixels = nullptr;
  int pitch = 0, w = 0, h = 0;
};

// Rows [y, y + h) of the surface.
struct RowSpan {
  int y = 0, h = 0;
};

class PictureBlit {
 public:
  // Brings `surface` to show `picture` (640 x 400 words) at `place`, dimmed or not, and
  // returns the surface's rows to send to the screen: those written, with the few unchanged
  // rows between two of them that lie close together. `before`, if not null, is the picture this
  // blit drew last, unchanged since: then only the rows where the two differ are drawn. Everything
  // is drawn, borders too, when there is no `before` or anything but the picture differs from the
  // last draw (the surface, its size, the place, the dimming), and always while dimmed.
  const std::vector<RowSpan>& draw(const std::uint32_t* picture, const std::uint32_t* before,
                                   const BlitSurface& surface, const Placement& place, bool dimmed);
  // The note drawn over the dimmed picture from now on, in `band` or with none in the
  // middle (place_note); the pause note in the top band until set.
  void set_note(NotePicture note, std::optional<NoteBand> band) {
    note_ = std::move(note);
    band_ = band;
  }

 private:
  // The surface's rows of the picture rows marked in `rows` (all when null).
  void draw_picture(const std::uint32_t* picture, const std::vector<bool>* rows,
                    const BlitSurface& surface, const Placement& place, bool dimmed);
  void draw_row(const std::uint32_t* from, std::uint32_t* to, int w);
  void draw_borders(const BlitSurface& surface, const Placement& place);
  void draw_note(const BlitSurface& surface, const Placement& place);
  void add_row(int y);

  std::vector<int> columns_;  // the picture column under each output column of the place
  int columns_for_ = -1;      // the place's width they were made for
  NotePicture note_;
  std::optional<NoteBand> band_ = NoteBand::kTop;
  std::vector<RowSpan> written_;
  std::vector<bool> changed_;  // picture rows that differ from `before`

  // What the last draw drew on.
  BlitSurface surface_;
  Placement place_;
  bool dimmed_ = false;
  const std::uint32_t* drawn_ = nullptr;
};

}  // namespace host
