// The frame log's cost per vertical blank: the CRC of the shown page, whole and followed from
// the page before, and a whole line.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "dos/dos_services.h"
#include "floor.h"
#include "full_field.h"
#include "game.h"
#include "kit/kit.h"
#include "machine/machine.h"
#include "run/crc32.h"
#include "run/frame_log.h"
#include "run/page_crc.h"
#include "support/machine_reset.h"

namespace {

using pc98::VideoMemory;

// A page with a game's worth of drawing on it, shown, and the status line on the text screen.
void draw_a_field() {
  pc98::reset_machine();
  gfx_open();
  for (int i = 0; i < 26; ++i) {
    gfx_set_colour(0xC0, 1 + i % 5);
    gfx_circle(20 + i * 23, 50 + i * 13, 8);
  }
  con_locate(24, 0);
  dos_printf("Score %7ld     Balls %3d    Round %3d", 34354L, 26, 5);
}

void BM_FrameLogPageCrc(benchmark::State& state) {
  draw_a_field();
  const pc98::Machine& machine = pc98::machine();
  bench::run_against_floor(
      state, [&] { benchmark::DoNotOptimize(host::display_page_crc(machine)); },
      [&] {
        for (int plane = 0; plane < VideoMemory::kPlanes; ++plane) {
          bench::read_bytes(machine.video.plane_data(0, plane), VideoMemory::kPlaneShown);
        }
      });
  state.SetBytesProcessed(state.iterations() * VideoMemory::kPlanes *
                          static_cast<std::int64_t>(VideoMemory::kPlaneShown));
}
BENCHMARK(BM_FrameLogPageCrc);

// Each way of the CRC this processor has, over one plane's shown bytes.
void BM_Crc32Way(benchmark::State& state) {
  const auto ways = host::crc32_ways_here();
  if (static_cast<std::size_t>(state.range(0)) >= ways.size()) {
    state.SkipWithError("this processor has no such way");
    return;
  }
  draw_a_field();
  const std::uint8_t* plane = pc98::machine().video.plane_data(0, 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        host::crc32_update_by(ways[state.range(0)], 0, plane, VideoMemory::kPlaneShown));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(VideoMemory::kPlaneShown));
}
BENCHMARK(BM_Crc32Way)->Arg(0)->Arg(1);

// The shown page's CRC at each blank of play with a full field, followed from the page shown
// at the blank before, in each way this processor has (the frames themselves are not timed).
// Its floor is the whole CRC's: reading the page's 128,000 bytes once.
void BM_IncrementalPageCrcDuringPlay(benchmark::State& state) {
  const auto ways = host::page_crc_ways_here();
  if (static_cast<std::size_t>(state.range(0)) >= ways.size()) {
    state.SkipWithError("this processor has no such way");
    return;
  }
  bench::start_full_field();
  const pc98::Machine& machine = pc98::machine();
  host::IncrementalPageCrc crc(ways[static_cast<std::size_t>(state.range(0))]);
  const auto planes = [&] {
    host::IncrementalPageCrc::Planes shown{};
    for (std::size_t plane = 0; plane < shown.size(); ++plane) {
      shown[plane] =
          machine.video.plane_data(machine.video.display_page(), static_cast<int>(plane));
    }
    return shown;
  };
  crc.crc(planes());
  using Clock = std::chrono::steady_clock;
  Clock::duration own{};
  for (auto _ : state) {
    play_frame();
    const auto start = Clock::now();
    benchmark::DoNotOptimize(crc.crc(planes()));
    const auto took = Clock::now() - start;
    own += took;
    state.SetIterationTime(std::chrono::duration<double>(took).count());
  }
  const auto iterations = state.iterations();
  const auto floor_start = Clock::now();
  for (benchmark::IterationCount i = 0; i < iterations; ++i) {
    for (int plane = 0; plane < VideoMemory::kPlanes; ++plane) {
      bench::read_bytes(machine.video.plane_data(0, plane), VideoMemory::kPlaneShown);
    }
  }
  const auto floor = Clock::now() - floor_start;
  const auto per = [&](Clock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count() / static_cast<double>(iterations);
  };
  state.counters["own_ns"] = per(own);
  state.counters["floor_ns"] = per(floor);
  state.counters["ratio"] = per(own) / per(floor);
}
BENCHMARK(BM_IncrementalPageCrcDuringPlay)->DenseRange(0, 3)->UseManualTime();

// A line for a blank of play: the page has changed since the last line, the text too.
void BM_FrameLogLineDuringPlay(benchmark::State& state) {
  draw_a_field();
  pc98::Machine& machine = pc98::machine();
  host::FrameLog log;
  long shown_score = 0;
  for (auto _ : state) {
    state.PauseTiming();
    gfx_set_colour(0xC0, 1);
    gfx_circle(320, 200, 8);  // the page changes
    con_locate(24, 0);
    dos_printf("Score %7ld", ++shown_score);
    machine.clock.advance();
    state.ResumeTiming();
    benchmark::DoNotOptimize(log.line(machine).size());
  }
}
BENCHMARK(BM_FrameLogLineDuringPlay);

}  // namespace
