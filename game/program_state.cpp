// The game's program-wide state, defined here alone, in the order game.h declares it (but for
// game_results, defined with the face its hosts read it through, game_facts.cpp). All of it is
// zero at program start.
#include <cstdint>

#include "game.h"

double score = 0.0;
double high_score = 0.0;
std::int16_t draw_page = 0;
std::int16_t last_ball = 0;
std::int16_t spawn_timer = 0;
std::int16_t status_round = 0;

std::int16_t round_no = 0;
std::int16_t player_x = 0;
std::int16_t player_y = 0;
BallTable balls;
std::uint32_t rand_state = 0;
