// The hit test: four pixels read back 8 pixels from the player's centre.
#include <gtest/gtest.h>

#include <cstdint>

#include "dos/dos_services.h"
#include "game.h"
#include "kit/kit.h"
#include "machine/machine.h"
#include "support/machine_reset.h"

namespace {

class HitTest : public ::testing::Test {
 protected:
  // Page 0 is cleared last because clear_page leaves its page selected for drawing, so each test
  // starts out drawing on page 0.
  void SetUp() override {
    pc98::reset_machine();
    clear_page(1);
    clear_page(0);
  }
  // Also leaves colour 0 set, so a colour has to be chosen before anything visible is drawn.
  static void clear_page(std::uint8_t page) {
    outp(PORT_DRAW_PAGE, page);
    set_draw_colour(0);
    gfx_clear();
  }
  static void draw_border() {
    set_draw_colour(5);
    gfx_line(0, 0, 639, 0);
    gfx_line(0, 399, 639, 399);
    gfx_line(0, 0, 0, 399);
    gfx_line(639, 0, 639, 399);
  }
};

TEST_F(HitTest, BallsAgainstTheSamplePoints) {
  struct Case {
    int dx, dy;  // ball centre relative to the player's
    std::int16_t expected;
  };
  // A disc of radius 8 covers offsets up to dx * dx + dy * dy = 68. A ball at (2, 16) lies (2, 8)
  // from the bottom sample, 4 + 64 = 68, a hit; at (3, 16) it is 9 + 64 = 73, a miss.
  const Case cases[] = {
      {0, 0, 1},    {16, 0, 1},   {17, 0, 0}, {-16, 0, 1}, {-17, 0, 0}, {0, 16, 1}, {0, 17, 0},
      {0, -16, 1},  {0, -17, 0},  {8, 8, 1},  {9, 9, 0},   {-9, -9, 0}, {2, 16, 1}, {3, 16, 0},
      {-2, -16, 1}, {-3, -16, 0}, {16, 2, 1}, {16, 3, 0},  {12, 7, 1},  {12, 8, 0},
  };
  const int px = 320, py = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ball at +" << c.dx << ", +" << c.dy);
    clear_page(0);
    draw_border();
    set_draw_colour(6);
    // Radius 7 ends one pixel short of the samples.
    gfx_circle(px, py, 7);  // the player's own disc never counts
    set_draw_colour(2);
    gfx_circle(px + c.dx, py + c.dy, 8);
    EXPECT_EQ(player_hit(px, py), c.expected);
  }
}

TEST_F(HitTest, BorderAndPageEdge) {
  struct Case {
    std::int16_t x, y, expected;
  };
  // At x = 8 the left sample falls on the border at 0, at x = 9 on the clear pixel 1. At x = 3 it
  // falls at -5, and a sample off the page counts as a hit.
  const Case cases[] = {
      {8, 200, 1},   {9, 200, 0},   {3, 200, 1}, {-5, 200, 1},  {631, 200, 1},
      {630, 200, 0}, {636, 200, 1}, {320, 8, 1}, {320, 9, 0},   {320, 391, 1},
      {320, 390, 0}, {320, 395, 1}, {9, 9, 0},   {630, 390, 0}, {700, 500, 1},
  };
  draw_border();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "player at " << c.x << ", " << c.y);
    EXPECT_EQ(player_hit(c.x, c.y), c.expected);
  }
}

TEST_F(HitTest, EveryColourCountsAndTheChargerIsLeftOff) {
  for (int colour = 1; colour <= 15; ++colour) {
    SCOPED_TRACE(colour);
    clear_page(0);
    set_draw_colour(colour);
    // Radius 0 lights one pixel, at 200 + 8.
    gfx_circle(320, 208, 0);  // the bottom sample alone
    EXPECT_EQ(player_hit(320, 200), 1);
    EXPECT_EQ(pc98::machine().video.grcg_mode(), 0);
  }
}

TEST_F(HitTest, ReadsTheDrawingPageNotTheShownOne) {
  outp(PORT_DRAW_PAGE, 1);
  set_draw_colour(4);
  gfx_circle(320, 200, 8);
  outp(PORT_DISPLAY_PAGE, 1);
  outp(PORT_DRAW_PAGE, 0);
  // Page 0 is still clear from SetUp, so a hit here could only come from the shown page.
  EXPECT_EQ(player_hit(320, 200), 0);
  outp(PORT_DISPLAY_PAGE, 0);
  outp(PORT_DRAW_PAGE, 1);
  EXPECT_EQ(player_hit(320, 200), 1);
}

}  // namespace
