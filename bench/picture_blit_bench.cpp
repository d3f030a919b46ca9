// What the window pays per refresh to put the picture into its own pixels (the blit, where GL
// would be computed by the CPU), at 1x, 2x and filling 1920 x 1080: a whole draw, borders and
// all, as after a resize; and a picture that follows the one drawn last with a band of rows
// changed (a ball's), which compares every row and draws only those. The floor is writing the
// surface's bytes once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "display/screen_geometry.h"
#include "floor.h"
#include "picture_blit.h"

namespace {

struct Sized {
  int w, h;
};
constexpr Sized kSizes[] = {{640, 400}, {1280, 800}, {1920, 1080}};

std::vector<std::uint32_t> picture(std::uint32_t seed) {
  std::vector<std::uint32_t> pixels(640 * 400);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = 0xFF000000u | ((static_cast<std::uint32_t>(i) * 2654435761u) >> 8);
  }
  for (std::size_t i = 200 * 640; i < 216 * 640; ++i) pixels[i] += seed;  // a ball's rows
  return pixels;
}

void BM_BlitWhole(benchmark::State& state) {
  const Sized size = kSizes[state.range(0)];
  const std::vector<std::uint32_t> shown = picture(0);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size.w) * size.h * 4);
  const host::BlitSurface surface{out.data(), size.w * 4, size.w, size.h};
  const host::Placement place = host::fit_picture(size.w, size.h);
  host::PictureBlit blit;
  bench::run_against_floor(
      state,
      [&] {
        blit.draw(shown.data(), nullptr, surface, place, false);
        benchmark::DoNotOptimize(out.data());
      },
      [&] { bench::write_bytes(out.data(), out.size(), 0); });
}
BENCHMARK(BM_BlitWhole)->DenseRange(0, 2);

void BM_BlitNextPicture(benchmark::State& state) {
  const Sized size = kSizes[state.range(0)];
  const std::vector<std::uint32_t> pictures[2] = {picture(0), picture(1)};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size.w) * size.h * 4);
  const host::BlitSurface surface{out.data(), size.w * 4, size.w, size.h};
  const host::Placement place = host::fit_picture(size.w, size.h);
  host::PictureBlit blit;
  blit.draw(pictures[0].data(), nullptr, surface, place, false);
  int next = 1;
  bench::run_against_floor(
      state,
      [&] {
        blit.draw(pictures[next].data(), pictures[1 - next].data(), surface, place, false);
        next = 1 - next;
        benchmark::DoNotOptimize(out.data());
      },
      [&] { bench::write_bytes(out.data(), out.size(), 0); });
}
BENCHMARK(BM_BlitNextPicture)->DenseRange(0, 2);

}  // namespace
