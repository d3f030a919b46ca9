// The kit's drawing: whole bytes written to the drawing page through the graphic charger,
// in the colour that gfx_set_colour put into it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "dos/dos_services.h"
#include "kit/kit.h"
#include "machine/machine.h"

using pc98::machine;
using pc98::VideoMemory;

namespace {

constexpr int kWidth = VideoMemory::kWidth;
constexpr int kHeight = VideoMemory::kHeight;
constexpr int kRowBytes = VideoMemory::kRowBytes;
constexpr std::int64_t kWindow = static_cast<std::int64_t>(VideoMemory::kPlaneWindow);

// With the charger on, a write to any plane's window reaches all planes; the blue window is
// where drawing code conventionally writes.
constexpr pc98::Plane kDrawWindow = pc98::kBlue;

// Pixels x1 to x2 of row y, clipped to the page: one run of bytes, the two ends masked.
void fill_span(VideoMemory& video, int y, int x1, int x2) {
  if (y < 0 || y >= kHeight) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, kWidth - 1);
  if (x1 > x2) return;
  const int first = x1 / 8, last = x2 / 8;
  video.write_span(kDrawWindow, static_cast<std::size_t>(y * kRowBytes + first),
                   static_cast<std::size_t>(last - first + 1),
                   static_cast<std::uint8_t>(0xFF >> (x1 % 8)),
                   static_cast<std::uint8_t>(0xFF << (7 - x2 % 8)));
}

// Every byte from offset `first` to `last`, as far as they lie inside video memory.
void fill_bytes(VideoMemory& video, std::int64_t first, std::int64_t last) {
  first = std::max<std::int64_t>(first, 0);
  last = std::min<std::int64_t>(last, kWindow - 1);
  if (first > last) return;
  video.fill(kDrawWindow, static_cast<std::size_t>(first),
             static_cast<std::size_t>(last - first + 1), 0xFF);
}

void plot(VideoMemory& video, std::int64_t x, std::int64_t y) {
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
  video.write8(kDrawWindow, static_cast<std::size_t>(y * kRowBytes + x / 8),
               static_cast<std::uint8_t>(0x80 >> (x % 8)));
}

}  // namespace

void gfx_open() {
  outp(PORT_MODE_FLIPFLOP2, 0x01);  // 16 colours from the analog palette
  outp(PORT_DISPLAY_PAGE, 0);
  outp(PORT_DRAW_PAGE, 0);
  gfx_set_colour(0xC0, 0);
  gfx_clear();
  outp(PORT_GRCG_MODE, 0x00);
  outp(PORT_GDC_COMMAND, 0x0D);  // display on
  pal_reset();
}

void gfx_close() {
  outp(PORT_GRCG_MODE, 0x00);
  outp(PORT_GDC_COMMAND, 0x0C);  // display off
}

void gfx_set_colour(int mode, int colour) {
  // One uninterrupted sequence on the machine (interrupts held off): mode, then four tiles.
  outp(PORT_GRCG_MODE, static_cast<std::uint8_t>(mode));
  for (int plane = 0; plane < VideoMemory::kPlanes; ++plane) {
    outp(PORT_GRCG_TILE, (colour >> plane) & 1 ? 0xFF : 0x00);
  }
}

void gfx_clear() {
  // As 16,000 word stores of FFFFh would.
  machine().video.fill(kDrawWindow, 0, VideoMemory::kPlaneShown, 0xFF);
}

void gfx_fill_box(int c1, int y1, int c2, int y2) {
  // Unclipped: a column beyond 79 runs on into the next row, as the address arithmetic does
  // on the machine. Only what lands inside video memory is written.
  if (c1 > c2 || y1 > y2) return;
  VideoMemory& video = machine().video;
  const std::int64_t left = c1, right = c2;
  if (right - left + 1 >= kRowBytes) {  // the rows' runs join into one
    fill_bytes(video, y1 * std::int64_t{kRowBytes} + left, y2 * std::int64_t{kRowBytes} + right);
    return;
  }
  const std::int64_t y_from = std::max<std::int64_t>(y1, -right / kRowBytes - 1);
  const std::int64_t y_to = std::min<std::int64_t>(y2, (kWindow - left) / kRowBytes + 1);
  for (std::int64_t y = y_from; y <= y_to; ++y) {
    fill_bytes(video, y * kRowBytes + left, y * kRowBytes + right);
  }
}

void gfx_line(int x1, int y1, int x2, int y2) {
  VideoMemory& video = machine().video;
  if (y1 == y2 && (video.grcg_mode() & VideoMemory::kGrcgOn)) {
    // Through the charger, one write of a byte's pixels together leaves what writes of
    // them one by one would; without it each write replaces the byte, so plot one by one.
    fill_span(video, y1, std::min(x1, x2), std::max(x1, x2));
    return;
  }
  if (x1 == x2) {  // one bit in each row: the same as Bresenham's steps straight down
    if (x1 < 0 || x1 >= kWidth) return;
    const int top = std::max(std::min(y1, y2), 0);
    const int bottom = std::min(std::max(y1, y2), kHeight - 1);
    if (top > bottom) return;
    video.write_column(kDrawWindow, static_cast<std::size_t>(top * kRowBytes + x1 / 8),
                       static_cast<std::size_t>(bottom - top + 1),
                       static_cast<std::uint8_t>(0x80 >> (x1 % 8)));
    return;
  }
  // Bresenham from the first end to the second; both ends are drawn.
  std::int64_t x = x1, y = y1;
  const std::int64_t dx = std::llabs(static_cast<std::int64_t>(x2) - x1);
  const std::int64_t dy = -std::llabs(static_cast<std::int64_t>(y2) - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  if ((x1 < 0 && x2 < 0) || (x1 >= kWidth && x2 >= kWidth) || (y1 < 0 && y2 < 0) ||
      (y1 >= kHeight && y2 >= kHeight)) {
    return;  // wholly off one side of the page
  }
  std::int64_t error = dx + dy;
  for (;;) {
    plot(video, x, y);
    if (x == x2 && y == y2) break;
    const std::int64_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
}

void gfx_circle(int x, int y, int r) {
  // Filled disc: each step fills the rows at +-b with half-width a and, whenever a shrinks,
  // the rows at +-a with half-width b.
  VideoMemory& video = machine().video;
  int a = r, e = r, b = 0;
  while (a >= b) {
    fill_span(video, y - b, x - a, x + a);
    fill_span(video, y + b, x - a, x + a);
    e -= 2 * b + 1;
    if (e < 0) {
      fill_span(video, y - a, x - b, x + b);
      fill_span(video, y + a, x - b, x + b);
      a -= 1;
      e += 2 * a;
    }
    b += 1;
  }
}

int gfx_read_pixel(int x, int y) {
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(kWidth) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(kHeight)) {
    return -1;
  }
  const auto offset = static_cast<std::size_t>(y * kRowBytes + x / 8);
  const int bit = 7 - x % 8;
  const VideoMemory& video = machine().video;
  int colour = 0;
  for (int plane = 0; plane < VideoMemory::kPlanes; ++plane) {
    const std::uint8_t byte = video.read8(static_cast<pc98::Plane>(plane), offset);
    colour |= ((byte >> bit) & 1) << plane;
  }
  return colour;
}
