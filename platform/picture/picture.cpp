#include "picture/picture.h"

#include <array>
#include <cstring>

#include "machine/machine.h"
#include "picture/font.h"

namespace pc98 {
namespace {

constexpr int kCellWidth = 8;
constexpr int kGlyphHeight = 16;
constexpr int kBlinkHalfPeriod = 32;  // vblanks on, then as many off

constexpr std::uint8_t kAttrShown = 0x01, kAttrBlink = 0x02, kAttrReverse = 0x04,
                       kAttrUnderline = 0x08, kAttrVerticalLine = 0x10;

// The eight digital text colours: attribute bits 5, 6 and 7 are blue, red and green.
void text_colour(std::uint8_t attr, std::uint8_t out[3]) {
  out[0] = (attr & 0x40) ? 0xFF : 0x00;
  out[1] = (attr & 0x80) ? 0xFF : 0x00;
  out[2] = (attr & 0x20) ? 0xFF : 0x00;
}

// The 8 dots of one glyph row of a cell.
std::uint8_t cell_dots(const TextCell& cell, int dot_row) {
  switch (cell.kind) {
    case CellKind::kWideLeft:
      return font::full_glyph(cell.code)[dot_row * 2];
    case CellKind::kWideRight:
      return font::full_glyph(cell.code)[dot_row * 2 + 1];
    case CellKind::kHalf:
      if (cell.code > 0xFF) return font::nec_half_glyph(cell.code)[dot_row];
      return font::half_glyph(static_cast<std::uint8_t>(cell.code))[dot_row];
  }
  return 0;
}

// A pixel's bytes in the layout: R G B, R G B FF, or the word 0xFFRRGGBB as the machine
// stores it.
int pixel_bytes(const std::uint8_t rgb[3], PixelLayout layout, std::uint8_t out[4]) {
  if (layout != PixelLayout::kXrgb32) {
    std::memcpy(out, rgb, 3);
    if (layout == PixelLayout::kRgb24) return 3;
    out[3] = 0xFF;
    return 4;
  }
  const std::uint32_t word =
      0xFF000000u | std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
  std::memcpy(out, &word, 4);
  return 4;
}

class Canvas {
 public:
  Canvas(std::uint8_t* out, PixelLayout layout)
      : out_(out), layout_(layout), bytes_(bytes_per_pixel(layout)) {}
  void set(int x, int y, const std::uint8_t colour[3]) {
    std::uint8_t pixel[4];
    pixel_bytes(colour, layout_, pixel);
    std::memcpy(out_ + (static_cast<std::size_t>(y) * kPictureWidth + x) * bytes_, pixel,
                static_cast<std::size_t>(bytes_));
  }
  // Draws 8 dots at (x, y): lit ones in `colour`, unlit ones left as they are.
  void dots(int x, int y, std::uint8_t bits, const std::uint8_t colour[3]) {
    for (int i = 0; i < kCellWidth; ++i) {
      if (bits & (0x80 >> i)) set(x + i, y, colour);
    }
  }

 private:
  std::uint8_t* out_;
  PixelLayout layout_;
  int bytes_;
};

// A plane byte to its eight pixels, one nibble each, the leftmost pixel in the lowest: the
// four planes shifted into place and added give the eight colour indices of a byte column.
constexpr std::array<std::uint32_t, 256> make_spread() {
  std::array<std::uint32_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (unsigned pixel = 0; pixel < 8; ++pixel) {
      if (byte & (0x80u >> pixel)) table[byte] |= 1u << (4 * pixel);
    }
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kSpread = make_spread();

// Two neighbouring pixels (the left one's colour in the low nibble) to their bytes: six of
// R G B with two spare so that each pair goes out as one 8-byte store, or two 32-bit words.
using PairTable = std::array<std::array<std::uint8_t, 8>, 256>;

void make_pairs(const AnalogPalette& palette, PixelLayout layout, PairTable& pairs) {
  std::uint8_t colours[16][3];
  for (int i = 0; i < 16; ++i) {
    const Rgb4& e = palette.entry(i);
    colours[i][0] = static_cast<std::uint8_t>(e.r * 17);
    colours[i][1] = static_cast<std::uint8_t>(e.g * 17);
    colours[i][2] = static_cast<std::uint8_t>(e.b * 17);
  }
  for (unsigned pair = 0; pair < 256; ++pair) {
    std::uint8_t* out = pairs[pair].data();
    pixel_bytes(colours[pair >> 4], layout, out + pixel_bytes(colours[pair & 15], layout, out));
  }
}

void draw_graphics(const Machine& m, PixelLayout layout, std::uint8_t* out) {
  if (!m.graphics_on()) {
    if (layout == PixelLayout::kRgb24) {
      std::memset(out, 0, kPictureBytes);
    } else {
      constexpr std::uint8_t kBlack[3] = {0, 0, 0};
      std::uint8_t black[4];
      pixel_bytes(kBlack, layout, black);
      for (int i = 0; i < kPictureWidth * kPictureHeight; ++i) std::memcpy(out + 4 * i, black, 4);
    }
    return;
  }
  PairTable pairs;
  make_pairs(m.palette, layout, pairs);
  const int page = m.video.display_page();
  const std::uint8_t* blue = m.video.plane_data(page, kBlue);
  const std::uint8_t* red = m.video.plane_data(page, kRed);
  const std::uint8_t* green = m.video.plane_data(page, kGreen);
  const std::uint8_t* intensity = m.video.plane_data(page, kIntensity);
  constexpr std::size_t kColumns = VideoMemory::kPlaneShown;
  if (layout != PixelLayout::kRgb24) {  // four bytes a pixel: whole pairs of 8
    for (std::size_t column = 0; column < kColumns; ++column) {
      const std::uint32_t nibbles = kSpread[blue[column]] | kSpread[red[column]] << 1 |
                                    kSpread[green[column]] << 2 | kSpread[intensity[column]] << 3;
      std::uint8_t* pixels = out + 32 * column;
      for (int pair = 0; pair < 4; ++pair) {
        std::memcpy(pixels + 8 * pair, pairs[(nibbles >> (8 * pair)) & 0xFF].data(), 8);
      }
    }
    return;
  }
  // Each pair goes out as one 8-byte store that runs two bytes beyond its pixels, which the
  // next store writes again; the picture's very last pair stops at its own six.
  for (std::size_t column = 0; column < kColumns; ++column) {
    const std::uint32_t nibbles = kSpread[blue[column]] | kSpread[red[column]] << 1 |
                                  kSpread[green[column]] << 2 | kSpread[intensity[column]] << 3;
    std::uint8_t* pixels = out + 24 * column;
    std::memcpy(pixels, pairs[nibbles & 0xFF].data(), 8);
    std::memcpy(pixels + 6, pairs[(nibbles >> 8) & 0xFF].data(), 8);
    std::memcpy(pixels + 12, pairs[(nibbles >> 16) & 0xFF].data(), 8);
    if (column + 1 < kColumns) {
      std::memcpy(pixels + 18, pairs[nibbles >> 24].data(), 8);
    } else {
      std::memcpy(pixels + 18, pairs[nibbles >> 24].data(), 6);
    }
  }
}

void draw_cell(Canvas& canvas, int x, int y, std::uint8_t bits_rows[kGlyphHeight],
               std::uint8_t attr, bool blink_off) {
  if (!(attr & kAttrShown) || ((attr & kAttrBlink) && blink_off)) return;
  std::uint8_t colour[3];
  text_colour(attr, colour);
  for (int row = 0; row < kGlyphHeight; ++row) {
    std::uint8_t bits = bits_rows[row];
    if ((attr & kAttrUnderline) && row == kGlyphHeight - 1) bits = 0xFF;
    if (attr & kAttrVerticalLine) bits |= 0x80;
    if (attr & kAttrReverse) bits = static_cast<std::uint8_t>(~bits);  // strokes stay clear
    canvas.dots(x, y + row, bits, colour);
  }
}

// The function-key line: ten reverse-video labels on the bottom row.
void draw_function_keys(Canvas& canvas, int y, bool blink_off) {
  static const char* const kLabels[10] = {" f.1  ", " f.2  ", " f.3  ", " f.4  ", " f.5  ",
                                          " f.6  ", " f.7  ", " f.8  ", " f.9  ", " f.10 "};
  for (int key = 0; key < 10; ++key) {
    const int column = 2 + key * 7 + (key >= 5 ? 3 : 0);
    for (int i = 0; i < 6; ++i) {
      std::uint8_t rows[kGlyphHeight];
      std::memcpy(rows, font::half_glyph(static_cast<std::uint8_t>(kLabels[key][i])), kGlyphHeight);
      draw_cell(canvas, (column + i) * kCellWidth, y, rows, 0xE1 | kAttrReverse, blink_off);
    }
  }
}

}  // namespace

bool blink_phase_off(std::uint64_t vblank) { return (vblank / kBlinkHalfPeriod) % 2 == 1; }

bool compose_picture(const Machine& m, bool blink_off, std::uint8_t* out, PixelLayout layout) {
  Canvas canvas(out, layout);
  draw_graphics(m, layout, out);

  const TextScreen& text = m.text;
  const int lines = text.lines();
  const int row_height = kPictureHeight / lines;  // 16 dots in 25-line mode, 20 in 20-line
  const int cell_rows = text.fkey_line_visible() ? lines - 1 : lines;
  bool blinks = false;  // whether anything shown depends on the blink phase
  for (int row = 0; row < cell_rows; ++row) {
    for (int column = 0; column < TextScreen::kColumns; ++column) {
      const TextCell& cell = text.at(row, column);
      const bool plain_blank = cell.kind == CellKind::kHalf && cell.code == ' ' &&
                               !(cell.attr & (kAttrReverse | kAttrUnderline | kAttrVerticalLine));
      if (plain_blank) continue;  // nothing to draw: the graphics show through
      blinks |= (cell.attr & (kAttrShown | kAttrBlink)) == (kAttrShown | kAttrBlink);
      std::uint8_t rows[kGlyphHeight];
      for (int r = 0; r < kGlyphHeight; ++r) rows[r] = cell_dots(cell, r);
      draw_cell(canvas, column * kCellWidth, row * row_height, rows, cell.attr, blink_off);
    }
  }
  if (text.fkey_line_visible()) draw_function_keys(canvas, (lines - 1) * row_height, blink_off);
  if (text.cursor_visible() && text.cursor_row() < cell_rows) {
    blinks = true;
    if (!blink_off) {
      std::uint8_t block[kGlyphHeight];
      std::memset(block, 0xFF, sizeof block);
      const int column = text.cursor_column() < TextScreen::kColumns ? text.cursor_column()
                                                                     : TextScreen::kColumns - 1;
      draw_cell(canvas, column * kCellWidth, text.cursor_row() * row_height, block, 0xE1, false);
    }
  }
  return blinks;
}

void render_picture(const Machine& m, std::uint64_t vblank, std::uint8_t* rgb) {
  compose_picture(m, blink_phase_off(vblank), rgb);
}

std::string text_row_utf8(const TextScreen& screen, int row) {
  std::string out;
  text_row_utf8(screen, row, out);
  return out;
}

void text_row_utf8(const TextScreen& screen, int row, std::string& out) {
  out.clear();
  std::size_t kept = 0;  // length without the trailing blanks
  for (int column = 0; column < TextScreen::kColumns; ++column) {
    const TextCell& cell = screen.at(row, column);
    std::uint32_t scalar = 0;
    if (cell.kind == CellKind::kWideRight) continue;
    if (cell.kind == CellKind::kWideLeft || cell.code > 0xFF) {
      scalar = font::jis_to_unicode(cell.code);
      if (scalar == 0) scalar = 0xFFFD;
    } else {
      scalar = font::half_to_unicode(static_cast<std::uint8_t>(cell.code));
      if (scalar == 0) scalar = ' ';
    }
    font::append_utf8(out, scalar);
    if (scalar != ' ') kept = out.size();
  }
  out.resize(kept);
}

}  // namespace pc98
