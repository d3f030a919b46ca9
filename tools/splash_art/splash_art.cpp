// Draws the port's own title picture, 640 x 400 in 16 colours, and writes it as an indexed
// PNG: a sea shading darker with depth, bubbles, the yellow disc among the five balls, the
// cyan frame of the playfield and the title in the text screen's own font, enlarged.
//   splash_art OUT.png
#include <cstdio>
#include <stdexcept>
#include <string>

#include "canvas.h"
#include "palette.h"
#include "picture/font.h"
#include "png_image.h"

namespace splash_art {
namespace {

void text(Canvas& c, const std::string& s, int x, int y, int scale, int colour) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::uint8_t* g = pc98::font::half_glyph(static_cast<std::uint8_t>(s[i]));
    c.glyph(g, 16, 1, x + static_cast<int>(i) * 8 * scale, y, scale, colour);
  }
}

// Centred, with a black shadow one dot-square down and right.
void title_line(Canvas& c, const std::string& s, int y, int scale, int colour) {
  const int x = (Canvas::kWidth - static_cast<int>(s.size()) * 8 * scale) / 2;
  text(c, s, x + scale, y + scale, scale, kBlack);
  text(c, s, x, y, scale, colour);
}

void ball(Canvas& c, int x, int y, int r, int colour, int dx, int dy) {
  for (int i = 1; i <= 4; ++i) c.disc(x - dx * i * 7, y - dy * i * 7, 5 - i, kPale);  // wake
  c.disc(x, y, r, colour);
  c.disc(x - r / 3, y - r / 3, r / 4, kWhite);
}

void draw(Canvas& c) {
  c.shade(0, 399, kSea5, kSea0);  // lighter near the surface
  // Bubbles rising on the left and right.
  const int bubbles[][3] = {{60, 330, 6},  {74, 290, 4},  {52, 250, 5},
                            {68, 215, 3},  {580, 350, 7}, {566, 300, 5},
                            {590, 262, 4}, {575, 230, 3}, {120, 370, 3}};
  for (const auto& b : bubbles) c.ring(b[0], b[1], b[2] - 1, b[2], kWhite);
  // The disc and the balls aimed near it.
  ball(c, 150, 300, 16, kBlue, 2, -1);
  ball(c, 480, 260, 16, kRed, -2, 1);
  ball(c, 250, 350, 16, kMagenta, 1, 2);
  ball(c, 520, 355, 16, kGreen, -1, 1);
  ball(c, 440, 330, 16, kCyan, 1, -2);
  c.disc(320, 300, 24, kBlack);
  c.disc(318, 298, 24, kYellow);
  c.disc(310, 290, 6, kWhite);
  // The playfield's frame, and the title.
  c.box(0, 0, 639, 3, kCyan);
  c.box(0, 396, 639, 399, kCyan);
  c.box(0, 0, 7, 399, kCyan);
  c.box(632, 0, 639, 399, kCyan);
  title_line(c, "PEMIROKU 2", 40, 6, kOrange);
  title_line(c, "-Sink or Swim-", 150, 3, kPale);
  const std::uint16_t pemiroku[] = {0x255A, 0x255F, 0x256D, 0x252F, 0x2332};  // ペミロク２
  for (int i = 0; i < 5; ++i) {
    c.glyph(pc98::font::full_glyph(pemiroku[i]), 16, 2, 240 + i * 32 + 2, 202, 2, kBlack);
    c.glyph(pc98::font::full_glyph(pemiroku[i]), 16, 2, 240 + i * 32, 200, 2, kWhite);
  }
}

}  // namespace
}  // namespace splash_art

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: splash_art OUT.png\n", stderr);
    return 2;
  }
  splash_art::Canvas canvas;
  splash_art::draw(canvas);
  pemi2_pi::IndexedImage image;
  image.width = splash_art::Canvas::kWidth;
  image.height = splash_art::Canvas::kHeight;
  image.indices = canvas.pixels();
  for (const auto& rgb : splash_art::kPalette) {
    for (std::uint8_t v : rgb) image.palette.push_back(static_cast<std::uint8_t>(v << 4));
  }
  try {
    pemi2_pi::write_palette_png(argv[1], image);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "splash_art: %s\n", e.what());
    return 1;
  }
  return 0;
}
