// The program's lifetime: start-up, the splash, the per-game set-up, the wait for a click at
// the results and the shutdown that restores the machine.
#include <cstdint>
#include <cstring>

#include "dos/dos_services.h"
#include "game.h"
#include "kit/kit.h"

namespace {

constexpr int kSplashHold = 130;  // vertical blanks between the fades
constexpr int kFadeSpeed = 6;
constexpr int kLeftAlone = 1, kRightAlone = 2;

// "コメント : "
constexpr const char* kCommentLabel = "\x83\x52\x83\x81\x83\x93\x83\x67 : ";
// "コメントが変?\r\n"
constexpr const char* kCommentBroken = "\x83\x52\x83\x81\x83\x93\x83\x67\x82\xAA\x95\xCF?\r\n";
// "ＰＥＭＩＲＯＫＵ　２　-Ｓink or Ｓwim-\n", the gaps ideographic spaces
constexpr const char* kTitleLine =
    "\x82\x6F\x82\x64\x82\x6C\x82\x68\x82\x71\x82\x6E\x82\x6A\x82\x74\x81\x40\x82\x51\x81\x40"
    "-\x82\x72ink or \x82\x72wim-\n";

void show_page_zero_cleared() {
  outp(PORT_DRAW_PAGE, 0);
  outp(PORT_DISPLAY_PAGE, 0);
  set_draw_colour(0);
  gfx_clear();
}

void show_comment(const char* name, PiInfo* info) {
  if (info->comment_length == 0) return;
  if (pi_load_comment(name, info) != PI_OK) {
    con_put_string(kCommentBroken);
    return;
  }
  con_put_string(kCommentLabel);
  con_write_handle(1, info->comment, static_cast<int>(info->comment_length));
  con_put_string("\r\n");
}

void report_load_failure(int load_result) {
  if (load_result == PI_NO_MEMORY) con_put_string("Out of memory.\r\n");
  if (load_result == PI_INVALID) con_put_string("Invalid PI file.\r\n");
  if (load_result == PI_CANNOT_OPEN) con_put_string("QX2.PI not found.\r\n");
}

}  // namespace

void show_splash(const char* name, PiInfo* info, std::uint8_t* pixels, int load_result) {
  if (load_result == PI_OK) {
    show_comment(name, info);
    std::memcpy(pal_table, info->palette, sizeof info->palette);
    pal_apply();  // still at tone 200: the image lands unseen under white
    const std::size_t row_bytes = info->width / 2u;
    for (std::uint16_t y = 0; y < info->height; ++y) {
      pi_put_row(0, y, pixels + y * row_bytes, info->width);
    }
    pi_release(info, pixels);
  } else {
    report_load_failure(load_result);
  }
  pal_fade_in(kFadeSpeed);
  for (int i = 0; i < kSplashHold; ++i) wait_vblank();
  pal_fade_out(kFadeSpeed);
}

void start_game() {
  show_page_zero_cleared();
  pal_reset();
  last_ball = 0;
  score = 0.0;
  ptr_set_pos(320, 200);
  round_no = 1;
  spawn_ball(0);  // aims around the previous game's last player position
  show_page_zero_cleared();
  set_draw_colour(6);
  gfx_circle(320, 200, 8);
  draw_page = 1;
  spawn_timer = 1;
  // Not 200: the first hit test's samples would lie on the start disc.
  player_x = 320;
  player_y = 320;
}

void wait_for_click() {
  for (;;) {
    ptr_poll();
    if (ptr_buttons == kLeftAlone) {
      con_clear();
      game_results.on_screen = false;
      return;
    }
    if (ptr_buttons == kRightAlone) quit_game();
  }
}

void quit_game() {
  con_clear();
  key_flush();
  ptr_close();
  show_page_zero_cleared();
  gfx_close();
  con_fkeys_show();
  con_cursor_show();
  dos_printf("\x1b[m");
  sys_flag_off();
  dos_printf("%s", kTitleLine);
  dos_printf("Thanks to playing!\n");
  dos_printf("Written in C++20 for today's desktops and web browsers.\n");
  dos_printf("Same balls, same rounds, same frames as on the PC-9801.\n");
  dos_exit(0);
}

[[noreturn]] void run_game() {
  char name[sizeof TITLE_PICTURE_FILE];
  std::memcpy(name, TITLE_PICTURE_FILE, sizeof TITLE_PICTURE_FILE);
  PiInfo info;
  std::uint8_t* pixels = nullptr;
  const int load_result = pi_load(name, &info, &pixels);  // read before graphics start
  rand_state = static_cast<std::uint16_t>(dos_time() & 0xFFFF);
  gfx_open();
  sys_flag_on();
  con_clear();
  con_cursor_hide();
  con_fkeys_hide();
  con_25_lines();
  ptr_init();
  ptr_open(nullptr, 0);
  ptr_set_speed(8, 8);
  ptr_set_area(0, 0, 639, 399);
  pal_tone = 200;  // white until the fade-in
  pal_apply();

  show_splash(name, &info, pixels, load_result);
  load_high_score();
  for (;;) {
    start_game();
    play_game();
    show_results();
    wait_for_click();
  }
}
