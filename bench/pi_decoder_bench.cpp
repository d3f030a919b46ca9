// Decoding speed of full-screen Pi images, made by the test encoder from synthetic pictures,
// against writing their pixels (a byte each, as the decoder gives them) once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "floor.h"
#include "pi_decoder.h"
#include "support/pi_encoder.h"

namespace {

constexpr unsigned kWidth = 640;
constexpr unsigned kHeight = 400;

// A splash-screen-like picture: dithered bands, stripes, discs and a little noise.
std::vector<std::uint8_t> splash_picture(unsigned colours) {
  // The standard fixes what mt19937 yields for a seed, so each run decodes the same picture and
  // times can be compared between runs.
  std::mt19937 rng(7);
  std::vector<std::uint8_t> px(std::size_t{kWidth} * kHeight);
  for (unsigned y = 0; y < kHeight; ++y) {
    for (unsigned x = 0; x < kWidth; ++x) {
      // Bands are 25 rows high, so the 400 rows give bands 0 to 15. With 256 colours the bands,
      // stripes and discs together stay at index 16 or below, and only the noise reaches the
      // higher ones.
      const unsigned band = (y / 25) % colours;
      unsigned v = ((x + y) & 1) ? band : (band + 1) % colours;  // 2x2 dither
      if (x % 80 < 6) v = (x / 80) % colours;                    // vertical stripes
      const int dx = static_cast<int>(x % 160) - 80, dy = static_cast<int>(y % 100) - 50;
      // The casts above come before the subtraction because an unsigned difference would wrap left
      // of or above a centre. Each 160 x 100 cell holds one disc of radius 30, drawn over the
      // stripes.
      if (dx * dx + dy * dy < 900) v = (x / 160 + y / 100 + 3) % colours;  // discs
      // About one pixel in 64 is replaced, some 4000 of the 256000; a second number is drawn only
      // for those.
      if (rng() % 64 == 0) v = static_cast<unsigned>(rng() % colours);
      px[std::size_t{y} * kWidth + x] = static_cast<std::uint8_t>(v);
    }
  }
  return px;
}

// Each pixel is drawn on its own, so neighbours say nothing about each other, unlike the splash
// picture's regular patterns.
std::vector<std::uint8_t> noise_picture(unsigned colours) {
  std::mt19937 rng(11);
  std::vector<std::uint8_t> px(std::size_t{kWidth} * kHeight);
  for (auto& v : px) v = static_cast<std::uint8_t>(rng() % colours);
  return px;
}

void run_decode(benchmark::State& state, const std::vector<std::uint8_t>& file) {
  pc98::PiHeader header;
  std::vector<std::uint8_t> indices;
  // Holds one byte per pixel, the same amount as the decoded indices, so the ratio sets like
  // against like.
  std::vector<std::uint8_t> floor(std::size_t{kWidth} * kHeight);
  bench::run_against_floor(
      state,
      [&] {
        const pc98::PiError e = pc98::decode_pi(file.data(), file.size(), header, indices);
        if (e != pc98::PiError::kNone) state.SkipWithError(pc98::pi_error_name(e));
        benchmark::DoNotOptimize(indices.data());
      },
      [&] { bench::write_bytes(floor.data(), floor.size(), 0); });
  // Items are pixels, 256000 per decode. The library's timer stops when its loop ends, so the
  // floor's passes do not lower these rates.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight);
  // Bytes are those of the encoded file, so this rate is input consumed, not pixels produced.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void BM_Decode640x400_16Colours(benchmark::State& state) {
  // The library may call this function several times while it settles the iteration count; being
  // static, the file is encoded only on the first call.
  static const auto file = pi_test::encode_pi(splash_picture(16), kWidth, kHeight);
  run_decode(state, file);
}
BENCHMARK(BM_Decode640x400_16Colours);

void BM_Decode640x400_16ColoursNoise(benchmark::State& state) {
  static const auto file = pi_test::encode_pi(noise_picture(16), kWidth, kHeight);
  run_decode(state, file);
}
BENCHMARK(BM_Decode640x400_16ColoursNoise);

void BM_Decode640x400_256Colours(benchmark::State& state) {
  pi_test::PiEncodeOptions o;
  o.planes = 8;
  static const auto file = pi_test::encode_pi(splash_picture(256), kWidth, kHeight, o);
  run_decode(state, file);
}
BENCHMARK(BM_Decode640x400_256Colours);

}  // namespace
