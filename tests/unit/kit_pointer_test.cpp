/*
 * Tests how mouse counts become a pointer position, through ptr_poll and the globals ptr_x, ptr_y
 * and ptr_buttons. Motion and buttons are fed to the machine's mouse and reach the globals only at
 * a poll. The fixture resets the machine and calls ptr_init before each test, since the globals
 * are shared.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kit/kit.h"
#include "machine/machine.h"
#include "support/machine_reset.h"

namespace {

class KitPointer : public testing::Test {
 protected:
  void SetUp() override {
    pc98::reset_machine();
    ptr_init();
  }
  static void poll_after(int dx, int dy) {
    pc98::machine().mouse.move(dx, dy);
    ptr_poll();
  }
};

TEST_F(KitPointer, InitStartsAtTheCentreWithNoButtons) {
  ptr_x = ptr_y = 5;
  ptr_buttons = 3;
  ptr_init();
  EXPECT_EQ(ptr_x, 320);
  EXPECT_EQ(ptr_y, 200);
  EXPECT_EQ(ptr_buttons, 0);
}

TEST_F(KitPointer, CountsScaleByEightOverTheDivisorKeepingRemainders) {
  struct Case {
    int divisor;
    std::vector<int> counts;
    std::vector<int> positions;  // ptr_x after each poll, starting from 320
  };
  // A poll adds count * 8 / divisor, rounded towards zero, and carries the remainder. With divisor
  // 3, 8 gives 2 and leaves 2, then 10 gives 3 and leaves 1, then 9 gives 3: 322, 325, 328.
  const Case cases[] = {
      {8, {1, 1, -3}, {321, 322, 319}},
      {16, {1, 1, 1, 1}, {320, 321, 321, 322}},
      {16, {-1, -1, 1, 1}, {320, 319, 319, 320}},
      {3, {1, 1, 1}, {322, 325, 328}},
      {1, {127, -128}, {639, 0}},  // clamped at both ends of the area
      {64, {5, 3}, {320, 321}},
  };
  for (const Case& c : cases) {
    ptr_init();
    ptr_set_speed(c.divisor, 8);
    std::vector<int> seen;
    for (int count : c.counts) {
      poll_after(count, 0);
      seen.push_back(ptr_x);
    }
    EXPECT_EQ(seen, c.positions) << "divisor " << c.divisor;
    EXPECT_EQ(ptr_y, 200);
  }
}

TEST_F(KitPointer, FastMotionArrivesOverSeveralPollsNeverWrapped) {
  ptr_set_speed(8, 8);
  // The wide area keeps clamping from hiding the x steps. One poll takes -128 to 127 counts, so
  // 300 arrives as 127, 127 and 46, and -200 as -128 and -72.
  ptr_set_area(0, 0, 10000, 10000);
  pc98::machine().mouse.move(300, -200);
  std::vector<int> xs, ys;
  for (int i = 0; i < 3; ++i) {
    ptr_poll();
    xs.push_back(ptr_x);
    ys.push_back(ptr_y);
  }
  EXPECT_EQ(xs, (std::vector<int>{447, 574, 620}));
  EXPECT_EQ(ys, (std::vector<int>{72, 0, 0}));
}

TEST_F(KitPointer, AreaAndPositionClamp) {
  ptr_set_area(100, 50, 200, 150);
  ptr_set_pos(500, -7);
  EXPECT_EQ(ptr_x, 200);
  EXPECT_EQ(ptr_y, 50);
  poll_after(-1000, 1000);  // 128 counts each way are all one poll can take
  EXPECT_EQ(ptr_x, 100);
  EXPECT_EQ(ptr_y, 150);
  pc98::machine().mouse.power();  // drop the motion still carried over
  ptr_set_speed(0, -4);           // divisors below 1 act as 1, never divide by zero
  poll_after(1, 0);
  // One count at divisor 1 moves 8 pixels, from 100 to 108.
  EXPECT_EQ(ptr_x, 108);
}

TEST_F(KitPointer, ButtonsAreReadAtThePoll) {
  auto& mouse = pc98::machine().mouse;
  mouse.set_buttons(3);
  EXPECT_EQ(ptr_buttons, 0) << "nothing changes between polls";
  ptr_poll();
  EXPECT_EQ(ptr_buttons, 3);
  mouse.set_buttons(2);
  ptr_poll();
  EXPECT_EQ(ptr_buttons, 2);
}

TEST_F(KitPointer, ASecondPollInTheSameRefreshWaitsForTheNextBlank) {
  auto& clock = pc98::machine().clock;
  ptr_poll();
  EXPECT_EQ(clock.vblank(), 0u);
  ptr_poll();
  EXPECT_EQ(clock.vblank(), 1u);
  // This wait moves the clock to 2, so the next poll falls in a fresh refresh and adds nothing.
  wait_vblank();
  ptr_poll();
  EXPECT_EQ(clock.vblank(), 2u) << "a poll after a blank takes no time";
}

}  // namespace
