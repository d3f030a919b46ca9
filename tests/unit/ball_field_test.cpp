// The ball field: random sequence, placing balls, motion and bounces, spawn and round schedule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "game.h"
#include "kit/kit.h"
#include "machine/machine.h"
#include "support/machine_reset.h"
#include "support/video_pixel.h"

namespace {

// The game keeps its state in globals, which would carry over from test to test, so each test
// starts from these values. A timer of 1 is also what the schedule leaves after starting a round,
// which puts the first new ball 70 frames away.
class BallField : public ::testing::Test {
 protected:
  void SetUp() override {
    pc98::reset_machine();
    balls = BallTable{};
    rand_state = 0;
    last_ball = 0;
    round_no = 1;
    spawn_timer = 1;
    player_x = 320;
    player_y = 200;
    score = 0.0;
  }
};

// The state whose next game_rand() returns `value`: the state after the step then holds
// `value` in bits 16 to 30 and zeros below.
void make_next_rand(int value) {
  // Runs the generator's step, state * 22695477 + 1, backwards. `value` must lie in 0 to 32767;
  // for 0 the subtraction wraps to 0xFFFFFFFF, which is right modulo 2^32.
  constexpr std::uint32_t kInverse = 0x2925141Du;  // 22695477 * kInverse == 1 (mod 2^32)
  static_assert(22695477u * kInverse == 1u);
  const std::uint32_t after = static_cast<std::uint32_t>(value) << 16;
  rand_state = (after - 1u) * kInverse;
}

// By hand, the first step gives 22695478, whose bits 16 to 30 are 346. The final state also covers
// the bits that a draw does not return.
TEST_F(BallField, RandomSequenceFromFixedState) {
  rand_state = 1;
  const int expected[] = {346, 130, 10982, 1090, 11656, 7117, 17595, 6415};
  for (const int value : expected) EXPECT_EQ(game_rand(), value);
  EXPECT_EQ(rand_state, 0x190F3A19u);
}

// The expected values are drawn * n / 32768, rounded down: 6553 * 5 = 32765 gives 0, while 6554 *
// 5 = 32770 gives 1. Even the highest draw stays below n.
TEST_F(BallField, RandBelowBoundaries) {
  struct Case {
    int drawn, n, expected;
  };
  const Case cases[] = {
      {16383, 2, 0},     {16384, 2, 1}, {32767, 2, 1}, {0, 640, 0},       {32767, 640, 639},
      {32767, 5, 4},     {6553, 5, 0},  {6554, 5, 1},  {32767, 400, 399}, {16384, 200, 100},
      {32767, 200, 199}, {0, 1, 0},     {32767, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.drawn << " below " << c.n);
    make_next_rand(c.drawn);
    EXPECT_EQ(rand_below(c.n), c.expected);
  }
}

struct SpawnCase {
  const char* edge;
  std::uint32_t state;
  float x, y, vx, vy, colour;
  std::uint32_t state_after;  // six draws later
};

// The state after the spawn shows that exactly these draws were used; the exact values depend on
// their order. In the "left" case the ball starts at (0, 334) and aims at (377, 136), so its speed
// is (377, -198) / 92.
TEST_F(BallField, SpawnOnEachEdgeDrawsSixValuesInOrder) {
  // Player at (320, 200), round 1: divisor 92.
  const SpawnCase cases[] = {
      {"top", 1, 2, 0, 0x1.37a6f4p+1f, 0x1.dbd37ap+0f, 2, 0x9BCD84BBu},
      {"bottom", 2, 638, 399, -0x1.7a6f4ep+1f, -0x1.c8590cp+0f, 1, 0x8A127864u},
      {"right", 48, 639, 360, -0x1.5bd37ap+1f, -0x1.b7a6f4p+0f, 4, 0x5A7640C2u},
      {"left", 78, 0, 334, 0x1.0642c8p+2f, -0x1.137a70p+1f, 3, 0x468ACE90u},
  };
  for (const SpawnCase& c : cases) {
    SCOPED_TRACE(c.edge);
    // NaN equals nothing, not even itself, so a field that spawn_ball left unwritten fails its
    // comparison.
    balls.x[7] = balls.y[7] = balls.vx[7] = balls.vy[7] = balls.colour[7] = NAN;
    rand_state = c.state;
    spawn_ball(7);
    EXPECT_EQ(balls.x[7], c.x);
    EXPECT_EQ(balls.y[7], c.y);
    EXPECT_EQ(balls.vx[7], c.vx);
    EXPECT_EQ(balls.vy[7], c.vy);
    EXPECT_EQ(balls.colour[7], c.colour);
    EXPECT_EQ(rand_state, c.state_after);
  }
}

// The state is set again for each round, so the aim stays the same and the divisor alone changes,
// from 92 down to 28: across, the speed grows from about 4.1 to 13.5.
TEST_F(BallField, SpawnDivisorFollowsTheRound) {
  // From state 78 the ball is 377 short of its aim across and 198 beyond it down.
  struct Case {
    std::int16_t round;
    float vx, vy;  // 377 / D and -198 / D, D = 108 - 16 * round
  };
  const Case cases[] = {
      {1, 0x1.0642c8p+2f, -0x1.137a70p+1f}, {2, 0x1.3d7944p+2f, -0x1.4d7944p+1f},
      {3, 0x1.922222p+2f, -0x1.a66666p+1f}, {4, 0x1.122e8cp+3f, -0x1.200000p+2f},
      {5, 0x1.aedb6ep+3f, -0x1.c4924ap+2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.round);
    round_no = c.round;
    rand_state = 78;
    spawn_ball(0);
    EXPECT_EQ(balls.vx[0], c.vx);
    EXPECT_EQ(balls.vy[0], c.vy);
  }
}

// The distances become 377 - 320 = 57 and -198 - 200 = -398. The aim is then (57, -64), above the
// page, and it is not clamped.
TEST_F(BallField, SpawnAimsAroundThePlayer) {
  // Same draws, player moved by (-320, -200): the velocity changes by (320, 200) / 92.
  player_x = 0;
  player_y = 0;
  rand_state = 78;
  spawn_ball(0);
  EXPECT_EQ(balls.vx[0], static_cast<float>(57.0 / 92.0));
  EXPECT_EQ(balls.vy[0], static_cast<float>(-398.0 / 92.0));
}

// The base SetUp must run first, so that the page is cleared on the machine it has just reset.
class BallMotion : public BallField {
 protected:
  void SetUp() override {
    BallField::SetUp();
    set_draw_colour(0);
    gfx_clear();
  }
  int pixel(int x, int y) { return pc98_test::pixel(pc98::machine().video, 0, x, y); }
};

// A ball moves first, and a centre then outside 0 to 639 or 0 to 399 turns its speed round without
// being pulled back. From 639 at speed 0.5 it shows at 639.5, then at 639, which counts as inside;
// a second turn there would trap it at the edge.
TEST_F(BallMotion, MovesBouncesAndRunsAlongEdges) {
  struct Frame {
    float x, y, vx, vy;
  };
  struct Case {
    const char* what;
    Frame start;
    Frame after[3];
  };
  // The float nearest to a third. Three rounded additions to 300 end slightly above 301, where 300
  // + 3 * third in one go would round to 301 exactly.
  const float third = 0x1.555556p-2f;
  const Case cases[] = {
      {"out right, back to 639 exactly",
       {639, 200, 0.5f, 0},
       {{639.5f, 200, -0.5f, 0}, {639, 200, -0.5f, 0}, {638.5f, 200, -0.5f, 0}}},
      {"out left, back to 0 exactly",
       {0, 200, -0.25f, 0},
       {{-0.25f, 200, 0.25f, 0}, {0, 200, 0.25f, 0}, {0.25f, 200, 0.25f, 0}}},
      {"out at the bottom",
       {300, 399, 0, 0.75f},
       {{300, 399.75f, 0, -0.75f}, {300, 399, 0, -0.75f}, {300, 398.25f, 0, -0.75f}}},
      {"out at the top",
       {300, 0, 0, -1.5f},
       {{300, -1.5f, 0, 1.5f}, {300, 0, 0, 1.5f}, {300, 1.5f, 0, 1.5f}}},
      {"along the left edge", {0, 100, 0, 2}, {{0, 102, 0, 2}, {0, 104, 0, 2}, {0, 106, 0, 2}}},
      {"along the right edge",
       {639, 100, 0, -2},
       {{639, 98, 0, -2}, {639, 96, 0, -2}, {639, 94, 0, -2}}},
      {"standing in a corner", {0, 399, 0, 0}, {{0, 399, 0, 0}, {0, 399, 0, 0}, {0, 399, 0, 0}}},
      {"each move one float addition",
       {300, 50, third, 0},
       {{0x1.2c5556p+8f, 50, third, 0},
        {0x1.2caaacp+8f, 50, third, 0},
        {0x1.2d0002p+8f, 50, third, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    balls.x[0] = c.start.x;
    balls.y[0] = c.start.y;
    balls.vx[0] = c.start.vx;
    balls.vy[0] = c.start.vy;
    balls.colour[0] = 1;
    for (const Frame& f : c.after) {
      update_balls();
      EXPECT_EQ(balls.x[0], f.x);
      EXPECT_EQ(balls.y[0], f.y);
      EXPECT_EQ(balls.vx[0], f.vx);
      EXPECT_EQ(balls.vy[0], f.vy);
    }
  }
}

// The three pixels tell the drawn centre apart, as the disc reaches 8 columns to the right: centre
// -1 ends at column 7, 0 at column 8 and 1 at column 9. Rounding down instead would draw -0.5 at
// -1 and leave column 8 empty.
TEST_F(BallMotion, DrawsAtTheCentreTruncatedTowardZero) {
  struct Case {
    float x_before;  // moves by -1 to the drawn centre
    bool reaches_8, reaches_9, reaches_7;
    float vx_after;
  };
  const Case cases[] = {
      {0.5f, true, false, true, 1.0f},    // -0.5 drawn at 0, and bounces
      {-0.5f, false, false, true, 1.0f},  // -1.5 drawn at -1
      {1.0f, true, false, true, -1.0f},   // 0.0 drawn at 0, no bounce
      {2.75f, true, true, true, -1.0f},   // 1.75 drawn at 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x_before);
    // Clears the previous case's disc, whose pixels would otherwise count for this one.
    set_draw_colour(0);
    gfx_clear();
    balls.x[0] = c.x_before;
    balls.y[0] = 200;
    balls.vx[0] = -1;
    balls.vy[0] = 0;
    balls.colour[0] = 3;
    update_balls();
    EXPECT_EQ(pixel(7, 200) == 3, c.reaches_7);
    EXPECT_EQ(pixel(8, 200) == 3, c.reaches_8);
    EXPECT_EQ(pixel(9, 200) == 3, c.reaches_9);
    EXPECT_EQ(balls.vx[0], c.vx_after);
  }
}

TEST_F(BallMotion, LaterSlotsDrawOverEarlierOnesAndInactiveSlotsStay) {
  last_ball = 1;
  for (int i = 0; i < 3; ++i) {
    balls.x[i] = 100.0f + static_cast<float>(i);
    balls.y[i] = 100;
    balls.vx[i] = -1;
    balls.vy[i] = 0;
    balls.colour[i] = static_cast<float>(i + 1);
  }
  // Moved clear of the other two, so that a wrongly drawn slot 2 would show at (400, 100). Slots 0
  // and 1 move to 99 and 100, so their left ends are columns 91 and 92.
  balls.x[2] = 400;
  update_balls();
  EXPECT_EQ(pixel(100, 100), 2);  // slot 1 over slot 0
  EXPECT_EQ(pixel(91, 100), 1);   // only slot 0 reaches this far left
  EXPECT_EQ(balls.x[2], 400.0f);  // slot 2 is beyond last_ball: neither moved nor drawn
  EXPECT_EQ(pixel(400, 100), 0);
}

// Runs the schedule as the frame loop does: the timer counts, then schedule_balls.
class Schedule : public BallField {
 protected:
  struct Change {
    int frame;
    std::int16_t last_ball, round_no;
  };
  // Returns the frames, counted from 1 in each call, on which the last ball or the round changed.
  // The globals are not reset, so a second call would go on from where the first ended.
  std::vector<Change> run(int frames) {
    std::vector<Change> changes;
    for (int frame = 1; frame <= frames; ++frame) {
      const std::int16_t balls_before = last_ball, round_before = round_no;
      spawn_timer = static_cast<std::int16_t>(spawn_timer + 1);
      schedule_balls();
      if (last_ball != balls_before || round_no != round_before) {
        changes.push_back({frame, last_ball, round_no});
      }
    }
    return changes;
  }
};

// Slot 0 counts as filled from the start, so 25 spawns fill the 26 slots by frame 1750. The 27
// changes are these, the new round at 2449 and its first added ball at 2519, one frame before the
// run ends.
TEST_F(Schedule, OneBallEvery70FramesAndARound699FramesAfterTheField) {
  const std::vector<Change> changes = run(2449 + 71);
  ASSERT_EQ(changes.size(), 27u);
  for (int k = 1; k <= 25; ++k) {
    EXPECT_EQ(changes[k - 1].frame, 70 * k);
    EXPECT_EQ(changes[k - 1].last_ball, k);
    EXPECT_EQ(changes[k - 1].round_no, 1);
  }
  EXPECT_EQ(changes[25].frame, 1750 + 699);
  EXPECT_EQ(changes[25].last_ball, 0);
  EXPECT_EQ(changes[25].round_no, 2);
  EXPECT_EQ(changes[26].frame, 2449 + 70);
  EXPECT_EQ(changes[26].last_ball, 1);
  EXPECT_EQ(score, 2000.0);
}

// The last ball comes at frame 11546 and leaves the timer low; 40000 more frames carry it past
// 32767 into negative values. That the last change stays at 11546 shows that neither the long wait
// nor the wrap starts anything.
TEST_F(Schedule, FiveRoundsThenTheFieldStaysFull) {
  // Long enough for the timer to wrap in round 5.
  const std::vector<Change> changes = run(4 * 2449 + 1750 + 40000);
  std::vector<int> round_starts;
  for (const Change& c : changes) {
    if (c.last_ball == 0) round_starts.push_back(c.frame);
  }
  EXPECT_EQ(round_starts, (std::vector<int>{2449, 2 * 2449, 3 * 2449, 4 * 2449}));
  EXPECT_EQ(changes.back().frame, 4 * 2449 + 1750);
  EXPECT_EQ(last_ball, 25);
  EXPECT_EQ(round_no, 5);
  EXPECT_EQ(score, 2000.0 + 3000.0 + 4000.0 + 5000.0);
}

// The schedule spawns slot 0 before it raises round_no, so the ball opening round 2 still flies
// with divisor 92, not 76. The loop stops at 4 because round 5 has no successor.
TEST_F(Schedule, FirstBallOfARoundFliesWithTheOldDivisor) {
  for (std::int16_t round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    last_ball = 25;
    round_no = round;
    spawn_timer = 699;
    // Kept so that the spawn into slot 1 can repeat the draws made for slot 0.
    const std::uint32_t state = rand_state;
    spawn_timer = static_cast<std::int16_t>(spawn_timer + 1);
    schedule_balls();
    ASSERT_EQ(round_no, round + 1);
    ASSERT_EQ(last_ball, 0);
    EXPECT_EQ(spawn_timer, 1);
    // The same draws with the previous round's divisor give the same ball.
    rand_state = state;
    round_no = round;
    spawn_ball(1);
    EXPECT_EQ(balls.vx[1], balls.vx[0]);
    EXPECT_EQ(balls.vy[1], balls.vy[0]);
    EXPECT_EQ(balls.x[1], balls.x[0]);
  }
}

}  // namespace
