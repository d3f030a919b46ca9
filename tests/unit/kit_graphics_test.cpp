/*
 * Checks the drawing kit by drawing on the emulated machine and reading the pixels back from its
 * video memory. Most tests gather the lit pixels of the 640 by 400 page into a set and compare it
 * with a set worked out separately. The machine is global, so the fixture resets it and opens the
 * graphics before each test. A test that draws several pictures calls gfx_open between them to
 * clear page 0, and must then set its colour again, because opening leaves the charger off.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "dos/dos_services.h"
#include "kit/kit.h"
#include "machine/machine.h"
#include "support/machine_reset.h"
#include "support/video_pixel.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

class KitGraphics : public testing::Test {
 protected:
  void SetUp() override {
    pc98::reset_machine();
    gfx_open();
  }
  // Every pixel of the drawing page that is not colour 0.
  static Pixels lit() {
    // A set compares equal whatever order the pixels were drawn in. It does not keep their colour,
    // which tests check with gfx_read_pixel where it matters.
    Pixels out;
    const auto& video = pc98::machine().video;
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (pc98_test::pixel(video, pc98::VideoMemoryProbe::draw_page(video), x, y) != 0)
          out.insert({x, y});
      }
    }
    return out;
  }
  static void colour(int c) { gfx_set_colour(0xC0, c); }
};

TEST_F(KitGraphics, OpenLeavesPageZeroClearShownAndDrawnWithTheChargerOff) {
  auto& m = pc98::machine();
  // Both pages are filled with colour 3 and page 1 is left selected, so that gfx_open has
  // something to undo: page 0 must come back clear and selected, while page 1 keeps its 3.
  colour(3);
  gfx_clear();
  m.out(PORT_DRAW_PAGE, 1);
  gfx_clear();
  gfx_open();
  EXPECT_TRUE(m.graphics_on());
  EXPECT_EQ(m.video.display_page(), 0);
  EXPECT_EQ(pc98::VideoMemoryProbe::draw_page(m.video), 0);
  EXPECT_EQ(m.video.grcg_mode(), 0);
  EXPECT_TRUE(lit().empty());
  EXPECT_EQ(pc98_test::pixel(m.video, 1, 5, 5), 3) << "page 1 is not cleared";
  EXPECT_EQ(pal_tone, 100);
  EXPECT_EQ(m.palette.entry(6), (pc98::Rgb4{15, 15, 0}));
  gfx_close();
  EXPECT_FALSE(m.graphics_on());
}

// Half-widths of the disc at row offsets 0 to r from the centre.
const std::vector<std::vector<int>> kDiscHalfWidths = {
    {0},
    {1, 1},
    {2, 2, 1},
    {3, 3, 2, 1},
    {4, 4, 4, 3, 2},
    {5, 5, 5, 4, 3, 2},
    {6, 6, 6, 5, 5, 4, 2},
    {7, 7, 7, 6, 6, 5, 4, 2},
    {8, 8, 8, 7, 7, 6, 5, 4, 2},
};

// Builds the expected disc from the table, mirroring the rows above and below the centre and
// dropping what falls off the page. For r = 2 the rows at -2 and 2 have half-width 1, three pixels
// each. The table limits r to 0 to 8.
Pixels disc_shape(int cx, int cy, int r) {
  Pixels out;
  for (int dy = -r; dy <= r; ++dy) {
    const int half = kDiscHalfWidths[r][dy < 0 ? -dy : dy];
    for (int dx = -half; dx <= half; ++dx) {
      const int x = cx + dx, y = cy + dy;
      if (x >= 0 && x < 640 && y >= 0 && y < 400) out.insert({x, y});
    }
  }
  return out;
}

TEST_F(KitGraphics, DiscHalfWidthsForRadiiZeroToEight) {
  for (int r = 0; r <= 8; ++r) {
    gfx_open();
    colour(6);
    gfx_circle(100, 100, r);
    EXPECT_EQ(lit(), disc_shape(100, 100, r)) << "radius " << r;
    EXPECT_EQ(gfx_read_pixel(100, 100), 6);
  }
}

TEST_F(KitGraphics, RadiusEightCoversExactlyTheOffsetsWithinSixtyEight) {
  colour(1);
  gfx_circle(200, 200, 8);
  Pixels expected;
  for (int dy = -9; dy <= 9; ++dy) {
    for (int dx = -9; dx <= 9; ++dx) {
      // The limit is 68 and not 8 * 8 = 64: the outermost row then reaches 2 pixels to each side,
      // as 4 + 64 = 68, where 64 would leave a single pixel.
      if (dx * dx + dy * dy <= 68) expected.insert({200 + dx, 200 + dy});
    }
  }
  EXPECT_EQ(lit(), expected);
}

TEST_F(KitGraphics, DiscsAreClippedAtEveryEdgeWithoutWrapping) {
  // A centre at x = -8 leaves only column 0 of the disc, five pixels high, and at -9 nothing is
  // left. The centres at 647, 407 and 408 try the same at the far edges.
  const std::pair<int, int> centres[] = {{0, 0},     {639, 399}, {-8, 200}, {647, 200}, {320, -8},
                                         {320, 407}, {3, 200},   {636, 5},  {-9, 200},  {320, 408}};
  for (const auto& [x, y] : centres) {
    gfx_open();
    colour(2);
    gfx_circle(x, y, 8);
    EXPECT_EQ(lit(), disc_shape(x, y, 8)) << "centre " << x << "," << y;
  }
}

Pixels line_pixels() {
  Pixels out;
  const auto& video = pc98::machine().video;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      // Always reads page 0, which is the drawing page after gfx_open.
      if (pc98_test::pixel(video, 0, x, y)) out.insert({x, y});
    }
  }
  return out;
}

TEST_F(KitGraphics, LinesInAllOctantsAreConnectedAndIncludeBothEnds) {
  // Offsets from the start at (300, 200): the eight octants, the four axes, two diagonals and a
  // line of a single point.
  const std::pair<int, int> ends[] = {{40, 10},   {10, 40},  {-10, 40}, {-40, 10}, {-40, -10},
                                      {-10, -40}, {10, -40}, {40, -10}, {40, 0},   {0, 40},
                                      {-40, 0},   {0, -40},  {25, 25},  {-25, 25}, {0, 0}};
  for (const auto& [dx, dy] : ends) {
    gfx_open();
    colour(5);
    gfx_line(300, 200, 300 + dx, 200 + dy);
    const Pixels drawn = line_pixels();
    const int steps = std::max(std::abs(dx), std::abs(dy));
    // One pixel per step and one for the start: (40, 10) gives 41.
    EXPECT_EQ(drawn.size(), static_cast<std::size_t>(steps + 1)) << dx << "," << dy;
    EXPECT_TRUE(drawn.count({300, 200}) && drawn.count({300 + dx, 200 + dy})) << dx << "," << dy;
    // One pixel per step along the major axis, never further than half a pixel off the ideal.
    for (const auto& [x, y] : drawn) {
      // t is how far along the longer axis the pixel lies, from 0 to 1. On the line to (40, 10), x
      // = 320 gives t = 0.5 and an ideal y of 205. A single point has no steps, and the test for
      // that avoids dividing by zero.
      const double t = steps
                           ? static_cast<double>(std::abs(dx) >= std::abs(dy) ? x - 300 : y - 200) /
                                 (std::abs(dx) >= std::abs(dy) ? dx : dy)
                           : 0;
      const double ideal_x = 300 + t * dx, ideal_y = 200 + t * dy;
      // The small slack keeps a pixel that is exactly half a pixel off from failing through
      // rounding: at x = 302 the ideal y is 200.5, and both 200 and 201 pass.
      EXPECT_LE(std::abs(x - ideal_x), 0.5 + 1e-9) << dx << "," << dy;
      EXPECT_LE(std::abs(y - ideal_y), 0.5 + 1e-9) << dx << "," << dy;
    }
  }
}

TEST_F(KitGraphics, BorderLinesAndClippedLines) {
  colour(5);
  gfx_line(0, 0, 639, 0);
  gfx_line(0, 399, 639, 399);
  gfx_line(0, 0, 0, 399);
  gfx_line(639, 0, 639, 399);
  // The corners belong to the rows, so each column adds only 398 new pixels.
  EXPECT_EQ(lit().size(), 2u * 640 + 2u * 398);
  EXPECT_EQ(gfx_read_pixel(639, 399), 5);
  EXPECT_EQ(gfx_read_pixel(1, 1), 0);

  gfx_open();
  colour(5);
  gfx_line(-10, 7, 10, 7);     // runs in from the left
  gfx_line(630, 9, 700, 9);    // runs off the right
  gfx_line(-50, -50, -1, -1);  // wholly off the page
  Pixels expected;
  for (int x = 0; x <= 10; ++x) expected.insert({x, 7});
  for (int x = 630; x < 640; ++x) expected.insert({x, 9});
  EXPECT_EQ(lit(), expected);
}

TEST_F(KitGraphics, BoxFillsWholeByteColumnsAndRunsOnUnclipped) {
  struct Case {
    int c1, y1, c2, y2;
    std::vector<std::pair<int, int>> bytes;  // (byte offset, expected count of such bytes)
  };
  colour(15);
  // Columns count bytes of eight pixels and both ends are included, so a box from 0 to 0 lights x
  // = 0 to 7.
  gfx_fill_box(0, 0, 0, 0);
  EXPECT_EQ(lit().size(), 8u);
  EXPECT_EQ(gfx_read_pixel(7, 0), 15);
  EXPECT_EQ(gfx_read_pixel(8, 0), 0);

  gfx_open();
  colour(15);
  gfx_fill_box(79, 399, 79, 399);
  EXPECT_EQ(lit(), (Pixels{{632, 399},
                           {633, 399},
                           {634, 399},
                           {635, 399},
                           {636, 399},
                           {637, 399},
                           {638, 399},
                           {639, 399}}));

  gfx_open();
  colour(15);
  gfx_fill_box(78, 10, 81, 10);  // columns 80 and 81 are the next row's 0 and 1
  // A row is 80 bytes, so column 80 of row 10 is byte 10 * 80 + 80 = 880, which is also 11 * 80,
  // the start of row 11.
  Pixels expected;
  for (int x = 624; x < 640; ++x) expected.insert({x, 10});
  for (int x = 0; x < 16; ++x) expected.insert({x, 11});
  EXPECT_EQ(lit(), expected);

  gfx_open();
  colour(15);
  gfx_fill_box(0, 0, 79, 399);
  EXPECT_EQ(lit().size(), 640u * 400u);
}

TEST_F(KitGraphics, BoxFillsOutsideThePageStayInsideVideoMemory) {
  colour(15);
  gfx_fill_box(0, -3, 79, -1);
  gfx_fill_box(-100000, -100000, 100000, 100000);
  gfx_fill_box(0, 400, 79, 100000);
  // 2147483647 is the largest 32-bit int, so a signed column counter stepped past the end of this
  // box would overflow.
  gfx_fill_box(2147483600, 0, 2147483647, 1);
  // The huge box covered every byte of the planes' windows, the shown part included.
  EXPECT_EQ(lit().size(), 640u * 400u);
  const auto& video = pc98::machine().video;
  // lit() sees only the 80 * 400 = 32000 shown bytes of a plane, so the last byte of the window is
  // read directly.
  EXPECT_EQ(video.plane_data(0, 0)[pc98::VideoMemory::kPlaneWindow - 1], 0xFF);
  EXPECT_EQ(pc98_test::pixel(video, 1, 0, 0), 0) << "the other page stays untouched";
}

TEST_F(KitGraphics, ReadPixelBoundsAreUnsigned) {
  colour(9);
  gfx_fill_box(0, 0, 79, 399);
  outp(PORT_GRCG_MODE, 0);
  // Taken as unsigned, a negative coordinate becomes a huge one and fails the same upper bound as
  // 640 or 400. Colour 9 fills the whole page, so -1 cannot be mistaken for a pixel.
  const std::pair<int, int> outside[] = {{-1, 0},  {0, -1},     {640, 0},
                                         {0, 400}, {-32768, 5}, {5, 65535}};
  for (const auto& [x, y] : outside) EXPECT_EQ(gfx_read_pixel(x, y), -1) << x << "," << y;
  EXPECT_EQ(gfx_read_pixel(0, 0), 9);
  EXPECT_EQ(gfx_read_pixel(639, 399), 9);
}

TEST_F(KitGraphics, SetColourLoadsModeAndFourTiles) {
  auto& video = pc98::machine().video;
  // 0Ah is 1010 in binary. Each bit selects one plane's tile, FFh where it is set and 00h where it
  // is clear.
  gfx_set_colour(0xC0, 0xA);  // red and intensity
  EXPECT_EQ(video.grcg_mode(), 0xC0);
  EXPECT_EQ(pc98::VideoMemoryProbe::grcg_tile(video, pc98::kBlue), 0x00);
  EXPECT_EQ(pc98::VideoMemoryProbe::grcg_tile(video, pc98::kRed), 0xFF);
  EXPECT_EQ(pc98::VideoMemoryProbe::grcg_tile(video, pc98::kGreen), 0x00);
  EXPECT_EQ(pc98::VideoMemoryProbe::grcg_tile(video, pc98::kIntensity), 0xFF);
}

}  // namespace
