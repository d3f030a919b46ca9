// The game's program-wide state and its procedures: main flow, frame loop, ball field, hit
// test and score. Everything here runs on one thread and reaches the machine only through
// the kit and the DOS services. The state is defined in program_state.cpp, set_draw_colour in
// draw_colour.cpp, each other section's procedures in the file of its name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game_facts.h"
#include "kit/kit.h"

inline constexpr int BALL_SLOTS = 26;
inline constexpr double DEFAULT_HIGH_SCORE = 3000.0;

// The ball table: parallel arrays, slots 0 to last_ball active. Colours are palette indices
// 1 to 5 held as whole-numbered floats.
struct BallTable {
  float colour[BALL_SLOTS];
  float x[BALL_SLOTS];
  float y[BALL_SLOTS];
  float vx[BALL_SLOTS];
  float vy[BALL_SLOTS];
};

// Owned by run_game for the whole run.
extern double score;
extern double high_score;
extern std::int16_t draw_page;     // the page the next frame draws, 0 or 1
extern std::int16_t last_ball;     // highest active slot, 0 to 25
extern std::int16_t spawn_timer;   // frames since the last spawn or round advance, from 1
extern std::int16_t status_round;  // the round the status line shows
// The results shown last (game_facts.h), which the game alone writes.
extern GameResults game_results;

// Program-wide, zero at program start.
extern std::int16_t round_no;  // 1 to 5 during a game
extern std::int16_t player_x;
extern std::int16_t player_y;
extern BallTable balls;
extern std::uint32_t rand_state;

// Main flow.
[[noreturn]] void run_game();
void show_splash(const char* name, PiInfo* info, std::uint8_t* pixels, int load_result);
void start_game();
// Returns on the left button alone, after clearing the text screen and leaving the results.
void wait_for_click();
[[noreturn]] void quit_game();

// Drawing: the colour of the following clears, boxes, lines and discs (0 to 15).
void set_draw_colour(int colour);

// Frame loop.
void play_game();
// One frame of play, from the page flip to the hit test; its result is the hit test's.
std::int16_t play_frame();

// Ball field.
int game_rand();
int rand_below(int n);
void spawn_ball(int slot);
void update_balls();
void schedule_balls();

// Hit test: 1 when something is drawn at one of the four sample points, else 0.
std::int16_t player_hit(std::int16_t x, std::int16_t y);

// Score and best-score file.
void load_high_score();
// The best score that the start of the file holds, as load_high_score reads it: the number
// read_score_number finds, or the default best score when that is no number or not finite.
double high_score_from(const char* text, std::size_t size);
void accrue_score();
void add_round_bonus();
void show_results();
// A score as shown: truncated toward zero to a signed 32-bit integer, saturated beyond its
// range, 0 for NaN.
std::int32_t display_value(double value);
