// The ball field: the random generator, placing balls on the edges, moving and bouncing them,
// and the schedule of spawns and rounds.
#include <cstdint>

#include "game.h"
#include "kit/kit.h"

namespace {

constexpr int kLastSlot = BALL_SLOTS - 1;
constexpr int kSpawnPeriod = 71;   // spawn_timer restarts at 1: a ball every 70 frames
constexpr int kRoundPeriod = 700;  // 699 frames after the field is full
constexpr int kLastRound = 5;
constexpr int kBallRadius = 8;

// Truncation toward zero, as every float-to-integer conversion of the game.
int whole(float value) { return static_cast<int>(value); }

// The displacement per frame that reaches the aim after `divisor` frames, rounded once to
// float. The quotient n / D of two small integers is either exact in double or no dyadic
// rational at all; then it lies at least ulp_float / (2 D) from any float midpoint, far more
// than the double's error of ulp_float / 2^30, so the double never lands on a midpoint and
// the float taken from it is the correctly rounded quotient.
float step_towards(int aim, float from, int divisor) {
  return static_cast<float>((static_cast<double>(aim) - static_cast<double>(from)) / divisor);
}

}  // namespace

int game_rand() {
  rand_state = rand_state * 22695477u + 1u;
  return static_cast<int>((rand_state >> 16) & 0x7FFFu);
}

int rand_below(int n) {
  const std::int32_t product = static_cast<std::int32_t>(game_rand()) * n;
  return static_cast<int>(product / 32768);
}

void spawn_ball(int slot) {
  if (rand_below(2) == 1) {  // left or right edge
    balls.x[slot] = static_cast<float>(rand_below(2) * 639);
    balls.y[slot] = static_cast<float>(rand_below(400));
  } else {  // top or bottom edge
    balls.x[slot] = static_cast<float>(rand_below(640));
    balls.y[slot] = static_cast<float>(rand_below(2) * 399);
  }
  const int divisor = 108 - 16 * round_no;
  const int aim_x = rand_below(200) + player_x - 100;
  balls.vx[slot] = step_towards(aim_x, balls.x[slot], divisor);
  const int aim_y = rand_below(200) + player_y - 100;
  balls.vy[slot] = step_towards(aim_y, balls.y[slot], divisor);
  balls.colour[slot] = static_cast<float>(rand_below(5) + 1);
}

void update_balls() {
  for (int i = 0; i <= last_ball; ++i) {
    balls.x[i] = balls.x[i] + balls.vx[i];
    balls.y[i] = balls.y[i] + balls.vy[i];
    set_draw_colour(whole(balls.colour[i]));
    gfx_circle(whole(balls.x[i]), whole(balls.y[i]), kBallRadius);
    // Strict: a centre exactly on an edge runs along it. Only the velocity turns.
    if (balls.x[i] < 0.0f || balls.x[i] > 639.0f) balls.vx[i] = -balls.vx[i];
    if (balls.y[i] < 0.0f || balls.y[i] > 399.0f) balls.vy[i] = -balls.vy[i];
  }
}

void schedule_balls() {
  if (last_ball < kLastSlot && spawn_timer % kSpawnPeriod == 0) {
    last_ball = static_cast<std::int16_t>(last_ball + 1);
    spawn_ball(last_ball);
    spawn_timer = 1;
  }
  if (round_no < kLastRound && spawn_timer % kRoundPeriod == 0 && last_ball == kLastSlot) {
    last_ball = 0;
    spawn_ball(0);  // still with this round's divisor
    round_no = static_cast<std::int16_t>(round_no + 1);
    spawn_timer = 1;
    add_round_bonus();
  }
}
