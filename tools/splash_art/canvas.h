// A 640 x 400 page of 16-colour indices with the few shapes the title picture is made of.
#pragma once

#include <cstdint>
#include <vector>

namespace splash_art {

class Canvas {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 400;

  Canvas() : pixels_(kWidth * kHeight, 0) {}
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  int at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * kWidth + x)]; }

  void set(int x, int y, int colour) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
      pixels_[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(colour);
  }
  void box(int x0, int y0, int x1, int y1, int colour) {  // bounds inclusive
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) set(x, y, colour);
  }
  void disc(int cx, int cy, int r, int colour) { ring(cx, cy, 0, r, colour); }
  void ring(int cx, int cy, int inner, int outer, int colour) {
    for (int y = -outer; y <= outer; ++y) {
      for (int x = -outer; x <= outer; ++x) {
        const int d = x * x + y * y;
        if (d <= outer * outer + outer && d >= inner * inner + inner) set(cx + x, cy + y, colour);
      }
    }
  }
  // Rows y0..y1 shade from colour `from` to colour `to` through the colours between them,
  // mixed by a 4 x 4 ordered dither.
  void shade(int y0, int y1, int from, int to) {
    static constexpr int kBayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const int steps = to > from ? to - from : from - to, dir = to > from ? 1 : -1;
    for (int y = y0; y <= y1; ++y) {
      const int level = (y - y0) * steps * 16 / (y1 - y0 + 1);  // sixteenths of a step
      for (int x = 0; x < kWidth; ++x) {
        set(x, y, from + dir * (level / 16 + (level % 16 > kBayer[y % 4][x % 4] ? 1 : 0)));
      }
    }
  }
  // An 8-dot-wide glyph (bit 7 leftmost), each dot a scale x scale square.
  void glyph(const std::uint8_t* rows, int height, int bytes_per_row, int x, int y, int scale,
             int colour) {
    for (int r = 0; r < height; ++r) {
      for (int b = 0; b < 8 * bytes_per_row; ++b) {
        if (rows[r * bytes_per_row + b / 8] & (0x80 >> (b % 8)))
          box(x + b * scale, y + r * scale, x + b * scale + scale - 1, y + r * scale + scale - 1,
              colour);
      }
    }
  }

 private:
  std::vector<std::uint8_t> pixels_;
};

}  // namespace splash_art
