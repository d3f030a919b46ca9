// The full field of round 5 left to run for a million frames through the game's own steps,
// with the hit test's verdict set aside: the balls stay where their motion allows, nothing
// turns into NaN, the frame counter's wrapping changes nothing, and memory stays flat.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "game.h"
#include "kit/kit.h"
#include "machine/machine.h"
#include "support/machine_reset.h"
#include "support/soak.h"

namespace {

// One frame of play_game from the score on, as the ball field sees it.
void ball_frame() {
  accrue_score();
  spawn_timer = static_cast<std::int16_t>(spawn_timer + 1);
  wait_vblank();
  update_balls();
  schedule_balls();
  (void)player_hit(player_x, player_y);  // the verdict is set aside: play never ends
}

struct FieldState {
  BallTable table;
  std::int16_t last, round;
  double points;
  std::uint32_t random;

  static FieldState now() { return {balls, last_ball, round_no, score, rand_state}; }
  void restore() const {
    balls = table;
    last_ball = last;
    round_no = round;
    score = points;
    rand_state = random;
  }
  bool operator==(const FieldState& other) const {
    return std::memcmp(&table, &other.table, sizeof table) == 0 && last == other.last &&
           round == other.round && points == other.points && random == other.random;
  }
};

// A centre is on the page or, for the one frame after it passed an edge, beyond it by at most
// one step (float rounding aside); the speeds never change, only their signs.
void expect_in_bounds(const float (&speed_x)[BALL_SLOTS], const float (&speed_y)[BALL_SLOTS],
                      long frame) {
  for (int i = 0; i < BALL_SLOTS; ++i) {
    const float x = balls.x[i], y = balls.y[i];
    ASSERT_FALSE(std::isnan(x) || std::isnan(y)) << "ball " << i << ", frame " << frame;
    ASSERT_EQ(std::fabs(balls.vx[i]), speed_x[i]) << "ball " << i << ", frame " << frame;
    ASSERT_EQ(std::fabs(balls.vy[i]), speed_y[i]) << "ball " << i << ", frame " << frame;
    const float slack_x = speed_x[i] + 1e-3f, slack_y = speed_y[i] + 1e-3f;
    ASSERT_TRUE(x >= -slack_x && x <= 639.0f + slack_x) << "ball " << i << " x " << x;
    ASSERT_TRUE(y >= -slack_y && y <= 399.0f + slack_y) << "ball " << i << " y " << y;
  }
}

TEST(BallFieldSoak, RoundFiveRunsAMillionFramesWithinBounds) {
  pc98::reset_machine();
  gfx_open();
  rand_state = 0x1234;
  player_x = 320;
  player_y = 200;
  round_no = 5;
  last_ball = 0;
  score = 0.0;
  spawn_ball(0);
  spawn_timer = 1;
  while (last_ball < BALL_SLOTS - 1) ball_frame();  // 26 balls, from the schedule
  float speed_x[BALL_SLOTS], speed_y[BALL_SLOTS];
  for (int i = 0; i < BALL_SLOTS; ++i) {
    speed_x[i] = std::fabs(balls.vx[i]);
    speed_y[i] = std::fabs(balls.vy[i]);
  }

  const long frames = soak_count(1000000);
  long resident_at_half = 0;
  int wraps = 0;
  for (long frame = 0; frame < frames; ++frame) {
    if (spawn_timer == INT16_MAX) {
      // Across the wrap, and again from the same state with the counter far from it: the
      // same field either way.
      const FieldState before = FieldState::now();
      for (int k = 0; k < 10; ++k) ball_frame();
      ASSERT_LT(spawn_timer, 0) << "the counter wraps";
      const FieldState wrapped = FieldState::now();
      const std::int16_t timer = spawn_timer;
      before.restore();
      spawn_timer = 100;
      for (int k = 0; k < 10; ++k) ball_frame();
      ASSERT_TRUE(FieldState::now() == wrapped) << "the wrap changed the field";
      spawn_timer = timer;
      ++wraps;
      frame += 10;
    }
    ball_frame();
    ASSERT_NO_FATAL_FAILURE(expect_in_bounds(speed_x, speed_y, frame));
    if (frame == frames / 2) resident_at_half = resident_bytes();
  }
  EXPECT_EQ(last_ball, BALL_SLOTS - 1);
  EXPECT_EQ(round_no, 5);
  EXPECT_TRUE(std::isfinite(score));
  EXPECT_GE(wraps, static_cast<int>(frames / 65536)) << "the frame counter wrapped too seldom";
  EXPECT_LE(resident_bytes() - resident_at_half, 1L << 20) << "memory grows with the frames";
}

}  // namespace
