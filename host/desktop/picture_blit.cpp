#include "picture_blit.h"

#include <algorithm>
#include <cstring>

#include "machine/video_memory.h"

namespace host {
namespace {

constexpr int kWidth = pc98::VideoMemory::kWidth;
constexpr int kHeight = pc98::VideoMemory::kHeight;

std::uint32_t* row_of(std::uint8_t* out, int pitch, int y) {
  return reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(pitch) * y);
}

// A little over a third of each channel: the window's dimming while paused.
std::uint32_t dim(std::uint32_t p) {
  return (((p >> 2) & 0x3F3F3F) + ((p >> 3) & 0x1F1F1F)) | (p & 0xFF000000u);
}

// `over` (0xAARRGGBB) blended onto `under`.
std::uint32_t blend(std::uint32_t under, std::uint32_t over) {
  const std::uint32_t a = over >> 24;
  std::uint32_t out = under & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t u = (under >> shift) & 0xFF, o = (over >> shift) & 0xFF;
    out |= ((o * a + u * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

}  // namespace

void PictureBlit::draw(const std::uint32_t* picture, std::uint8_t* out, int pitch, int out_w,
                       int out_h, const Placement& place, bool dimmed) {
  for (int y = 0; y < out_h; ++y) {
    std::uint32_t* row = row_of(out, pitch, y);
    if (y < place.y || y >= place.y + place.h) {
      std::fill(row, row + out_w, 0xFF000000u);
      continue;
    }
    std::fill(row, row + place.x, 0xFF000000u);
    std::fill(row + place.x + place.w, row + out_w, 0xFF000000u);
  }
  if (place.w <= 0) return;
  if (columns_for_ != place.w) {
    columns_.resize(static_cast<std::size_t>(place.w));
    for (int x = 0; x < place.w; ++x) {
      columns_[static_cast<std::size_t>(x)] =
          static_cast<int>((static_cast<long long>(x) * kWidth + kWidth / 2) / place.w);
    }
    columns_for_ = place.w;
  }
  int last_source = -1;
  for (int y = 0; y < place.h; ++y) {
    const int source =
        static_cast<int>((static_cast<long long>(y) * kHeight + kHeight / 2) / place.h);
    std::uint32_t* row = row_of(out, pitch, place.y + y) + place.x;
    if (source == last_source) {
      // The same picture row again: a copy of the output row above.
      std::memcpy(row, row_of(out, pitch, place.y + y - 1) + place.x,
                  static_cast<std::size_t>(place.w) * 4);
      continue;
    }
    const std::uint32_t* from = picture + static_cast<std::ptrdiff_t>(source) * kWidth;
    for (int x = 0; x < place.w; ++x) row[x] = from[columns_[static_cast<std::size_t>(x)]];
    if (dimmed) std::transform(row, row + place.w, row, dim);
    last_source = source;
  }
  if (dimmed) draw_note(out, pitch, place);
}

// As the presenter on a renderer places it.
void PictureBlit::draw_note(std::uint8_t* out, int pitch, const Placement& place) {
  if (note_.argb.empty()) note_ = pause_note();
  const NotePlace where = place_note(place, note_.w, note_.h);
  const int times = where.times, left = where.x, top = where.y;
  for (int y = std::max(0, -top); y < note_.h * times && top + y < place.y + place.h; ++y) {
    std::uint32_t* row = row_of(out, pitch, top + y);
    const std::uint32_t* from =
        note_.argb.data() + static_cast<std::ptrdiff_t>(y / times) * note_.w;
    for (int x = std::max(0, place.x - left); x < note_.w * times && left + x < place.x + place.w;
         ++x) {
      row[left + x] = blend(row[left + x], from[x / times]);
    }
  }
}

}  // namespace host
