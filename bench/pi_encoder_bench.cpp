// The Pi encoder's speed on full-screen pictures, and the sizes it reaches: counters "bytes"
// (our file) and, for the period encoders' samples, "period_bytes" (theirs, same header).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pi_decoder.h"
#include "pi_encoder.h"
#include "support/pi_reencode.h"

namespace {

using pemi2_pi::Bytes;
constexpr unsigned kWidth = 640, kHeight = 400;

// A title-screen-like picture: dithered bands, discs, stripes and a little noise.
pemi2_pi::PiPicture screen_picture(unsigned planes, bool noise_only) {
  // 4 planes give 16 colours and 8 give 256.
  const unsigned colours = 1u << planes;
  std::mt19937 rng(5);
  pemi2_pi::PiPicture p{kWidth, kHeight, planes, Bytes(std::size_t{kWidth} * kHeight), {}};
  for (unsigned y = 0; y < kHeight; ++y) {
    for (unsigned x = 0; x < kWidth; ++x) {
      const unsigned band = (y / 25) % colours;
      unsigned v = ((x + y) & 1) ? band : (band + 1) % colours;
      const int dx = static_cast<int>(x % 160) - 80, dy = static_cast<int>(y % 100) - 50;
      if (dx * dx + dy * dy < 900) v = (x / 160 + y / 100 + 3) % colours;
      // Stripes come after the discs and so cut through them: columns 80 to 85 of each 160-wide
      // cell cross the disc just right of its centre.
      if (x % 80 < 6) v = (x / 80) % colours;
      // For pure noise the first test short-circuits, so one number is drawn per pixel and the
      // pattern worked out above is discarded.
      if (noise_only || rng() % 64 == 0) v = static_cast<unsigned>(rng() % colours);
      p.indices[std::size_t{y} * kWidth + x] = static_cast<std::uint8_t>(v);
    }
  }
  return p;
}

// Times the encoding alone; the picture must be ready beforehand. The size reported is that of the
// last file encoded.
void run_encode(benchmark::State& state, const pemi2_pi::PiPicture& p,
                const pemi2_pi::PiFileOptions& o = {}) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The file is created and freed inside the loop, so the cost of its memory is part of the
    // time.
    const Bytes file = pemi2_pi::encode_pi_file(p, o);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  // The pixel count comes from the picture, not from kWidth and kHeight, because samples may have
  // other dimensions.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * p.indices.size()));
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Encode640x400_16Colours(benchmark::State& state) {
  static const auto p = screen_picture(4, false);
  run_encode(state, p);
}
BENCHMARK(BM_Encode640x400_16Colours);

void BM_Encode640x400_16ColoursNoise(benchmark::State& state) {
  static const auto p = screen_picture(4, true);
  run_encode(state, p);
}
BENCHMARK(BM_Encode640x400_16ColoursNoise);

void BM_Encode640x400_256Colours(benchmark::State& state) {
  static const auto p = screen_picture(8, false);
  run_encode(state, p);
}
BENCHMARK(BM_Encode640x400_256Colours);

// Each sample's pixels, encoded with the header its period encoder wrote.
void BM_EncodeSample(benchmark::State& state, const Bytes& theirs) {
  pc98::PiHeader h;
  pemi2_pi::PiPicture p;
  // The pixels are decoded straight into the picture to be encoded, before any timing starts.
  if (pc98::decode_pi(theirs.data(), theirs.size(), h, p.indices) != pc98::PiError::kNone) {
    state.SkipWithError("sample does not decode");
    // Without this return, a picture that failed to decode would go on to be encoded and timed.
    return;
  }
  // Both calls take the decoded header, so they must follow the successful decode and precede the
  // encoding.
  pi_reencode::describe_like(h, p);
  const auto o = pi_reencode::options_like(h);
  run_encode(state, p, o);
  state.counters["period_bytes"] = static_cast<double>(theirs.size());
}

// The samples are known only at run time, so the BENCHMARK macro cannot name them. This
// initialiser registers them before main starts; its value is never read, hence maybe_unused.
[[maybe_unused]] const bool kSamplesRegistered = [] {
  const std::filesystem::path dir = PEMI2_PI_SAMPLES;
  // Without the directory no sample is registered, and the synthetic benchmarks above still run.
  if (!std::filesystem::is_directory(dir)) return false;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pi") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The library keeps its own copy of the name and the file, so both may go out of scope here. A
    // sample title.pi becomes BM_EncodeSample/title.
    benchmark::RegisterBenchmark(("BM_EncodeSample/" + entry.path().stem().string()).c_str(),
                                 BM_EncodeSample, file);
  }
  return true;
}();

}  // namespace
