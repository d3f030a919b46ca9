// The video memory's runs of writes (fill, span, column) against the byte writes they stand
// for, in every charger mode, and the page generations that tell the display side a page
// has been written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "machine/video_memory.h"
#include "support/video_pixel.h"

namespace pc98 {
namespace {

// Both pages, every plane, the whole window, in noise.
const VideoMemory& noise() {
  // Built on the first call and then only copied, so each comparison starts from the same bytes.
  // The seed is fixed; bits 23 to 30 are taken because the low bits of such a generator repeat
  // after few steps.
  static const VideoMemory noisy = [] {
    VideoMemory vram;
    std::uint32_t state = 1;
    for (int page = 0; page < VideoMemory::kPages; ++page) {
      for (int plane = 0; plane < VideoMemory::kPlanes; ++plane) {
        std::uint8_t* bytes = pc98::VideoMemoryProbe::writable_plane(vram, page, plane);
        for (std::size_t i = 0; i < VideoMemory::kPlaneWindow; ++i) {
          state = state * 1103515245u + 12345u;
          bytes[i] = static_cast<std::uint8_t>(state >> 23);
        }
      }
    }
    return vram;
  }();
  return noisy;
}

void set_charger(VideoMemory& vram, std::uint8_t mode, const std::uint8_t tile[4]) {
  // Draws on page 1 only; page 0 is compared as well, so a run that strayed there would show.
  vram.set_draw_page(1);
  vram.set_grcg_mode(mode);
  // The call names no plane, so the order of the four writes decides which plane each byte serves.
  for (int p = 0; p < 4; ++p) vram.write_grcg_tile(tile[p]);
}

void expect_same(const VideoMemory& got, const VideoMemory& want, const std::string& what) {
  for (int page = 0; page < VideoMemory::kPages; ++page) {
    for (int plane = 0; plane < VideoMemory::kPlanes; ++plane) {
      const std::uint8_t* a = got.plane_data(page, plane);
      const std::uint8_t* b = want.plane_data(page, plane);
      // mismatch returns the end of the range when nothing differs, else the first byte that does,
      // which goes into the message.
      const auto differs = std::mismatch(a, a + VideoMemory::kPlaneWindow, b).first;
      ASSERT_EQ(differs, a + VideoMemory::kPlaneWindow)
          << what << ": page " << page << " plane " << plane << " byte " << (differs - a);
    }
  }
}

// For a column, offset is the top byte and count the number of rows.
struct ByteRun {
  std::size_t offset, count;
};
// Aligned and not, within one word and across several, whole rows, and at the window's end.
const ByteRun kRuns[] = {{0, 1},     {3, 1},     {5, 3},      {6, 4},     {8, 8},     {13, 17},
                         {80, 80},   {161, 59},  {31990, 20}, {32760, 8}, {32763, 9}, {32767, 1},
                         {32768, 4}, {40000, 2}, {0, 32000},  {7, 0}};
// Bit 7 turns the charger on, bit 6 selects read-modify-write, and a set low bit keeps its plane
// from being written: C5h leaves out planes 0 and 2, CFh all four.
const std::uint8_t kModes[] = {0x00, 0xC0, 0xC5, 0xCF, 0x80, 0x8A};
const std::uint8_t kTile[4] = {0xFF, 0x00, 0x5A, 0xFF};
const std::uint8_t kValues[] = {0xFF, 0x3C, 0x00, 0x81};

// Each run from the same noisy memory, once as its byte writes and once as the run.
template <class ByBytes, class ByRun>
void expect_run_as_bytes(const std::string& what, std::uint8_t mode, ByBytes by_bytes,
                         ByRun by_run) {
  VideoMemory want = noise(), got = noise();
  set_charger(want, mode, kTile);
  set_charger(got, mode, kTile);
  by_bytes(want);
  by_run(got);
  expect_same(got, want, what);
}

// Byte writes are the rule that the runs are held to, also at the edges: a count of 0 must change
// nothing, and {32763, 9} must do at offsets past 32767 just what write8 does there.
TEST(VideoMemoryRuns, EachRunLeavesWhatItsByteWritesWould) {
  for (const std::uint8_t mode : kModes) {
    for (const ByteRun& run : kRuns) {
      for (const std::uint8_t value : kValues) {
        const std::string what = "mode " + std::to_string(mode) + " offset " +
                                 std::to_string(run.offset) + " count " +
                                 std::to_string(run.count) + " value " + std::to_string(value);
        const std::size_t offset = run.offset, count = run.count;
        expect_run_as_bytes(
            "fill " + what, mode,
            [&](VideoMemory& v) {
              for (std::size_t i = 0; i < count; ++i) v.write8(kRed, offset + i, value);
            },
            [&](VideoMemory& v) { v.fill(kRed, offset, count, value); });
        // A span: `value` first, FFh between, another mask last.
        const auto last = static_cast<std::uint8_t>(value ^ 0x66);
        // A span of one byte gets both masks: with value 3Ch, last is 3Ch ^ 66h = 5Ah and the byte
        // is 3Ch & 5Ah = 18h.
        expect_run_as_bytes(
            "span " + what, mode,
            [&](VideoMemory& v) {
              for (std::size_t i = 0; i < count; ++i) {
                std::uint8_t byte = 0xFF;
                if (i == 0) byte &= value;
                if (i == count - 1) byte &= last;
                v.write8(kGreen, offset + i, byte);
              }
            },
            [&](VideoMemory& v) { v.write_span(kGreen, offset, count, value, last); });
        expect_run_as_bytes(
            "column " + what, mode,
            [&](VideoMemory& v) {
              for (std::size_t i = 0; i < count; ++i) {
                v.write8(kBlue, offset + i * VideoMemory::kRowBytes, value);
              }
            },
            [&](VideoMemory& v) { v.write_column(kBlue, offset, count, value); });
        // A failed ASSERT returns only from the helper it stands in, so the loops have to be left
        // here, or the remaining cases would still run.
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(VideoMemoryRuns, WritesMoveOnTheDrawnPagesGenerationOnly) {
  VideoMemory vram;
  vram.set_draw_page(1);
  const std::uint8_t colour[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  set_charger(vram, 0xC0, colour);
  using Write = void (*)(VideoMemory&);
  // The last entry stores through a raw pointer, which the memory cannot notice, so handing the
  // pointer out has to count as the write.
  const Write writes[] = {
      [](VideoMemory& v) { v.write8(kBlue, 100, 0x01); },
      [](VideoMemory& v) { v.fill(kBlue, 0, 32000, 0xFF); },
      [](VideoMemory& v) { v.write_span(kBlue, 10, 3, 0x0F, 0xF0); },
      [](VideoMemory& v) { v.write_column(kBlue, 10, 400, 0x80); },
      [](VideoMemory& v) { pc98::VideoMemoryProbe::writable_plane(v, 1, kGreen)[5] = 1; },
  };
  for (const Write write : writes) {
    // Taken afresh before each write, so every kind has to move the generation by itself.
    const std::uint64_t shown = vram.generation(0), drawn = vram.generation(1);
    write(vram);
    EXPECT_EQ(vram.generation(0), shown);
    EXPECT_NE(vram.generation(1), drawn);
  }
  // Reads and port writes leave both alone.
  const std::uint64_t shown = vram.generation(0), drawn = vram.generation(1);
  // The charger is still on here, so this covers a read through it as well as the port writes
  // after it.
  vram.read8(kBlue, 100);
  vram.set_display_page(1);
  vram.set_grcg_mode(0);
  EXPECT_EQ(vram.generation(0), shown);
  EXPECT_EQ(vram.generation(1), drawn);
  // A power-on clears both pages: both have changed.
  vram.power();
  EXPECT_NE(vram.generation(0), shown);
  EXPECT_NE(vram.generation(1), drawn);
}

}  // namespace
}  // namespace pc98
