/*
 * Scales a picture onto a window surface, row by row, and reports which surface rows have to be
 * sent on. Each draw first compares its arguments with those remembered from the last one and
 * takes one of two ways: a full redraw of borders, picture and, when dimmed, the note, or a redraw
 * of just the differing picture rows. Both ways share the same row scaling, whose column table is
 * kept between draws until another width needs one. The returned list is a member that the next
 * draw clears, so it has to be used before then.
 */
#include "picture_blit.h"

#include <algorithm>
#include <cstring>

#include "machine/video_memory.h"

namespace host {
namespace {

constexpr int kWidth = pc98::VideoMemory::kWidth;
constexpr int kHeight = pc98::VideoMemory::kHeight;
constexpr std::uint32_t kBlack = 0xFF000000u;
// Rows of the surface this close together go to the screen as one span: fewer requests to
// the X server for a few rows sent again.
constexpr int kSpanGap = 4;

// The pitch counts bytes and may exceed the width's four bytes a pixel, so the step is taken on
// the byte pointer before the cast.
std::uint32_t* row_of(const BlitSurface& surface, int y) {
  return reinterpret_cast<std::uint32_t*>(surface.pixels +
                                          static_cast<std::ptrdiff_t>(surface.pitch) * y);
}

// A little over a third of each channel: the window's dimming while paused.
std::uint32_t dim(std::uint32_t p) {
  // A quarter plus an eighth of each channel; the masks drop bits shifted in from the channel
  // above. 255 becomes 63 + 31 = 94, so no sum carries into its neighbour.
  return (((p >> 2) & 0x3F3F3F) + ((p >> 3) & 0x1F1F1F)) | (p & 0xFF000000u);
}

// `over` (0xAARRGGBB) blended onto `under`.
std::uint32_t blend(std::uint32_t under, std::uint32_t over) {
  const std::uint32_t a = over >> 24;
  std::uint32_t out = under & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t u = (under >> shift) & 0xFF, o = (over >> shift) & 0xFF;
    // Adding 127 rounds to nearest. Over white, the note's box value 32 at alpha 208 gives (32 *
    // 208 + 255 * 47 + 127) / 255 = 73.
    out |= ((o * a + u * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

bool same_place(const Placement& a, const Placement& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

bool same_surface(const BlitSurface& a, const BlitSurface& b) {
  return a.pixels == b.pixels && a.pitch == b.pitch && a.w == b.w && a.h == b.h;
}

}  // namespace

const std::vector<RowSpan>& PictureBlit::draw(const std::uint32_t* picture,
                                              const std::uint32_t* before,
                                              const BlitSurface& surface, const Placement& place,
                                              bool dimmed) {
  written_.clear();
  // Pictures are matched by address, not content, so the caller must not have altered the buffer
  // at `before` since it was drawn. A last draw that was dimmed rules the short way out as well,
  // because its pixels are not the picture's own.
  const bool only_changes = before && before == drawn_ && !dimmed && !dimmed_ &&
                            same_surface(surface, surface_) && same_place(place, place_);
  surface_ = surface;
  place_ = place;
  dimmed_ = dimmed;
  drawn_ = picture;
  if (!only_changes) {
    draw_borders(surface, place);
    draw_picture(picture, nullptr, surface, place, dimmed);
    if (dimmed && place.w > 0) draw_note(surface, place);
    written_.assign(1, RowSpan{0, surface.h});
    return written_;
  }
  // The same buffer again means nothing to draw, and the empty list tells the caller there is
  // nothing to send.
  if (picture == before || place.w <= 0) return written_;
  changed_.assign(kHeight, false);
  bool any = false;
  for (int y = 0; y < kHeight; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * kWidth;
    const bool differs = std::memcmp(picture + at, before + at, kWidth * 4) != 0;
    changed_[static_cast<std::size_t>(y)] = differs;
    any |= differs;
  }
  if (any) draw_picture(picture, &changed_, surface, place, false);
  return written_;
}

void PictureBlit::draw_borders(const BlitSurface& surface, const Placement& place) {
  for (int y = 0; y < surface.h; ++y) {
    std::uint32_t* row = row_of(surface, y);
    if (place.w <= 0 || y < place.y || y >= place.y + place.h) {
      std::fill(row, row + surface.w, kBlack);
      continue;
    }
    // These fills are not clipped, so the place must lie within the surface's width.
    std::fill(row, row + place.x, kBlack);
    std::fill(row + place.x + place.w, row + surface.w, kBlack);
  }
}

void PictureBlit::draw_picture(const std::uint32_t* picture, const std::vector<bool>* rows,
                               const BlitSurface& surface, const Placement& place, bool dimmed) {
  if (place.w <= 0) return;
  if (place.w % kWidth != 0 && columns_for_ != place.w) {
    columns_.resize(static_cast<std::size_t>(place.w));
    for (int x = 0; x < place.w; ++x) {
      // Samples at the middle of each output pixel: at 960 wide, columns 0, 1, 2, 3 read picture
      // columns 0, 1, 1, 2. The last index stays below the picture's width.
      columns_[static_cast<std::size_t>(x)] =
          static_cast<int>((static_cast<long long>(x) * kWidth + kWidth / 2) / place.w);
    }
    columns_for_ = place.w;
  }
  int last_source = -1;
  for (int y = 0; y < place.h; ++y) {
    const int source =
        static_cast<int>((static_cast<long long>(y) * kHeight + kHeight / 2) / place.h);
    // All output rows of one picture row are drawn or skipped together, so the row copied from
    // below is one drawn in this pass.
    if (rows && !(*rows)[static_cast<std::size_t>(source)]) continue;
    std::uint32_t* row = row_of(surface, place.y + y) + place.x;
    if (rows) add_row(place.y + y);
    if (source == last_source) {
      // The same picture row again: a copy of the output row above, drawn just now.
      std::memcpy(row, row_of(surface, place.y + y - 1) + place.x,
                  static_cast<std::size_t>(place.w) * 4);
      continue;
    }
    draw_row(picture + static_cast<std::ptrdiff_t>(source) * kWidth, row, place.w);
    // Dimming follows the scaling and precedes any copy, so repeated rows arrive already dimmed
    // and are not dimmed twice.
    if (dimmed) std::transform(row, row + place.w, row, dim);
    last_source = source;
  }
}

// One picture row across `w` output pixels: a copy at 1x, each pixel repeated at whole
// scales, through the column table at other widths.
void PictureBlit::draw_row(const std::uint32_t* from, std::uint32_t* to, int w) {
  if (w == kWidth) {
    std::memcpy(to, from, kWidth * 4);
    return;
  }
  if (w % kWidth == 0) {
    const int times = w / kWidth;
    if (times == 2) {
      for (int x = 0; x < kWidth; ++x) to[2 * x] = to[2 * x + 1] = from[x];
      return;
    }
    for (int x = 0; x < kWidth; ++x, to += times) std::fill(to, to + times, from[x]);
    return;
  }
  // Relies on draw_picture having built the column table for this very width.
  for (int x = 0; x < w; ++x) to[x] = from[columns_[static_cast<std::size_t>(x)]];
}

void PictureBlit::add_row(int y) {
  // Rows must come in ascending order. After a span of row 10 alone, row 15 still joins it, making
  // six rows with the unchanged 11 to 14 included, while row 16 starts a new span.
  if (!written_.empty() && y <= written_.back().y + written_.back().h + kSpanGap) {
    written_.back().h = y + 1 - written_.back().y;
    return;
  }
  written_.push_back(RowSpan{y, 1});
}

// As the presenter on a renderer places it.
void PictureBlit::draw_note(const BlitSurface& surface, const Placement& place) {
  if (note_.argb.empty()) note_ = pause_note();
  const NotePlace where = place_note(place, note_.w, note_.h, band_);
  const int times = where.times, left = where.x, top = where.y;
  // The loop bounds clip the note to the surface's top and the place's bottom and sides. Dividing
  // by `times` repeats each note pixel in both directions.
  for (int y = std::max(0, -top); y < note_.h * times && top + y < place.y + place.h; ++y) {
    std::uint32_t* row = row_of(surface, top + y);
    const std::uint32_t* from =
        note_.argb.data() + static_cast<std::ptrdiff_t>(y / times) * note_.w;
    for (int x = std::max(0, place.x - left); x < note_.w * times && left + x < place.x + place.w;
         ++x) {
      row[left + x] = blend(row[left + x], from[x / times]);
    }
  }
}

}  // namespace host
