// The play phase: one complete frame after another on the hidden page, shown by a page flip
// at the start of the next, until the hit test finds the player touched.
#include <cstdint>

#include "dos/dos_services.h"
#include "game.h"
#include "kit/kit.h"

namespace {

constexpr int kBackground = 0, kBorder = 5, kPlayer = 6;
constexpr int kPlayerRadius = 7;

void flip_pages() {
  outp(PORT_DRAW_PAGE, static_cast<std::uint8_t>(draw_page));
  outp(PORT_DISPLAY_PAGE, static_cast<std::uint8_t>(1 - draw_page));
  draw_page = static_cast<std::int16_t>(1 - draw_page);
}

void draw_field() {
  set_draw_colour(kBackground);
  gfx_fill_box(0, 0, 79, 399);
  set_draw_colour(kBorder);
  gfx_line(0, 0, 639, 0);
  gfx_line(0, 399, 639, 399);
  gfx_line(0, 0, 0, 399);
  gfx_line(639, 0, 639, 399);
}

void show_status_line() {
  con_locate(24, 0);
  dos_printf("Score %7ld     Balls %3d    Round %3d", static_cast<long>(display_value(score)),
             last_ball + 1, static_cast<int>(round_no));
  status_round = round_no;  // a round begun in the last frame of a game is not yet shown
}

void move_player() {
  ptr_poll();
  player_x = static_cast<std::int16_t>(ptr_x);
  player_y = static_cast<std::int16_t>(ptr_y);
  set_draw_colour(kPlayer);
  gfx_circle(player_x, player_y, kPlayerRadius);
}

}  // namespace

std::int16_t play_frame() {
  flip_pages();
  draw_field();
  show_status_line();
  move_player();
  accrue_score();
  spawn_timer = static_cast<std::int16_t>(spawn_timer + 1);
  wait_vblank();
  update_balls();
  schedule_balls();
  return player_hit(player_x, player_y);
}

void play_game() {
  // Once on the start page before any frame; the start position is chosen so it finds nothing.
  if (player_hit(player_x, player_y) != 0) return;
  while (play_frame() == 0) {
  }
}
