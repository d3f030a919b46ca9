// What the host pays per refresh to show or photograph the screen: composing the shown page
// through the palette with the text in front into 640 x 400 RGB, against writing that many
// bytes.
#include <benchmark/benchmark.h>

#include <vector>

#include "dos/dos_services.h"
#include "floor.h"
#include "kit/kit.h"
#include "machine/machine.h"
#include "picture/picture.h"
#include "picture/picture_composer.h"
#include "support/machine_reset.h"

namespace {

// The screen during play: balls on the field, the status line, no cursor, no key labels.
void prepare_screen() {
  pc98::reset_machine();
  gfx_open();
  con_cursor_hide();
  con_fkeys_hide();
  for (int i = 0; i < 26; ++i) {
    gfx_set_colour(0xC0, 1 + i % 5);
    gfx_circle(20 + i * 23, 50 + i * 13, 8);
  }
  con_locate(24, 0);
  dos_printf("Score %7ld     Balls %3d    Round %3d", 1234L, 26, 5);
}

void BM_RenderPicture(benchmark::State& state) {
  prepare_screen();
  std::vector<std::uint8_t> rgb(pc98::kPictureBytes);
  std::vector<std::uint8_t> floor(pc98::kPictureBytes);
  std::uint64_t vblank = 0;
  bench::run_against_floor(
      state,
      [&] {
        pc98::render_picture(pc98::machine(), vblank++, rgb.data());
        benchmark::DoNotOptimize(rgb.data());
      },
      [&] { bench::write_bytes(floor.data(), floor.size(), 0); });
}
BENCHMARK(BM_RenderPicture);

// A refresh in which nothing shown has changed: the composer keeps its last picture.
void BM_PictureComposerUnchanged(benchmark::State& state) {
  prepare_screen();
  pc98::PictureComposer composer;
  std::uint64_t vblank = 0;
  composer.compose(pc98::machine(), vblank);
  for (auto _ : state) benchmark::DoNotOptimize(composer.compose(pc98::machine(), ++vblank));
  state.counters["composed"] = composer.compose(pc98::machine(), vblank);
}
BENCHMARK(BM_PictureComposerUnchanged);

}  // namespace
