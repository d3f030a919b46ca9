// Draws the game's icon: the yellow disc among the five balls on a rounded square of sea that
// shades darker with depth, inside the playfield's cyan frame. The shapes are laid out on a
// unit square and sampled 8 x 8 times a pixel, so every size is drawn, not scaled, and the
// small ones stay smooth. Written as an RGBA PNG, transparent outside the square.
//   icon_art SIZE OUT.png
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "palette.h"

namespace splash_art {
namespace {

constexpr int kSamples = 8;  // a side of the grid of samples in one pixel
constexpr int kMaxSize = 1024;

struct Rgb {
  double r, g, b;
};

Rgb rgb(Colour c) {
  const auto* v = kPalette[c];
  return {v[0] * 17.0, v[1] * 17.0, v[2] * 17.0};  // 4 bits to 8: 15 becomes 255
}

struct Circle {
  double x, y, r;
  bool holds(double px, double py) const {
    return (px - x) * (px - x) + (py - y) * (py - y) <= r * r;
  }
};

// The rounded square, its distance from the edge: negative inside.
constexpr double kMargin = 0.03, kCorner = 0.2, kFrame = 0.05;
double square_distance(double x, double y) {
  const double half = 0.5 - kMargin - kCorner;
  const double qx = std::abs(x - 0.5) - half, qy = std::abs(y - 0.5) - half;
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - kCorner;
}

struct Ball {
  Circle body;
  Colour colour;
};
constexpr double kBall = 0.085;
constexpr Ball kBalls[] = {{{0.25, 0.28, kBall}, kBlue},
                           {{0.74, 0.24, kBall}, kRed},
                           {{0.23, 0.76, kBall}, kMagenta},
                           {{0.77, 0.75, kBall}, kGreen},
                           {{0.50, 0.19, kBall}, kCyan}};
constexpr Circle kDisc{0.5, 0.56, 0.2};

// The colour at a point of the unit square; false outside the icon.
bool paint(double x, double y, Rgb& out) {
  const double edge = square_distance(x, y);
  if (edge > 0) return false;
  if (edge > -kFrame) {
    out = rgb(kCyan);
    return true;
  }
  for (const Ball& ball : kBalls) {
    const Circle& b = ball.body;
    if (Circle{b.x - b.r / 3, b.y - b.r / 3, b.r / 3}.holds(x, y)) {
      out = rgb(kWhite);
      return true;
    }
    if (b.holds(x, y)) {
      out = rgb(ball.colour);
      return true;
    }
  }
  const Circle shine{kDisc.x - kDisc.r * 0.4, kDisc.y - kDisc.r * 0.4, kDisc.r * 0.25};
  const Circle shadow{kDisc.x + 0.025, kDisc.y + 0.025, kDisc.r};
  if (shine.holds(x, y) || kDisc.holds(x, y) || shadow.holds(x, y)) {
    out = rgb(shine.holds(x, y) ? kWhite : kDisc.holds(x, y) ? kYellow : kBlack);
    return true;
  }
  // The sea, lighter near the surface.
  const double depth = std::clamp((y - kMargin) / (1 - 2 * kMargin), 0.0, 1.0) * (kSea5 - kSea0);
  const int upper = kSea5 - static_cast<int>(depth);
  const int lower = std::max(upper - 1, static_cast<int>(kSea0));
  const double mix = depth - std::floor(depth);
  const Rgb a = rgb(static_cast<Colour>(upper)), b = rgb(static_cast<Colour>(lower));
  out = {a.r + (b.r - a.r) * mix, a.g + (b.g - a.g) * mix, a.b + (b.b - a.b) * mix};
  return true;
}

// Each pixel's colour is the mean of its samples inside the icon, its alpha the share of them.
std::vector<std::uint8_t> draw(int size) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(v)); };
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Rgb sum{0, 0, 0}, sample{0, 0, 0};
      int inside = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = (px + (sx + 0.5) / kSamples) / size;
          const double y = (py + (sy + 0.5) / kSamples) / size;
          if (!paint(x, y, sample)) continue;
          sum = {sum.r + sample.r, sum.g + sample.g, sum.b + sample.b};
          ++inside;
        }
      }
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
      if (inside == 0) continue;  // transparent black
      p[0] = byte(sum.r / inside);
      p[1] = byte(sum.g / inside);
      p[2] = byte(sum.b / inside);
      p[3] = byte(255.0 * inside / (kSamples * kSamples));
    }
  }
  return rgba;
}

}  // namespace
}  // namespace splash_art

namespace {

// Written with no row filter and zlib's best compression: the icon's smooth shading and flat
// fields pack a quarter smaller so than with libpng's adaptive filters (the 512 one 21 KB,
// not 28), and the page's manifest and service worker carry every size.
bool write_png(const char* path, const std::vector<std::uint8_t>& rgba, int size) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool written = false;
  if (info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    const auto side = static_cast<png_uint_32>(size);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
      png_write_row(png,
                    rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(size) * 4);
    }
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const long size = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
  if (argc != 3 || *end != '\0' || size < 1 || size > splash_art::kMaxSize) {
    std::fprintf(stderr, "usage: icon_art SIZE OUT.png (SIZE from 1 to %d)\n",
                 splash_art::kMaxSize);
    return 2;
  }
  const std::vector<std::uint8_t> rgba = splash_art::draw(static_cast<int>(size));
  if (!write_png(argv[2], rgba, static_cast<int>(size))) {
    std::fprintf(stderr, "icon_art: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
