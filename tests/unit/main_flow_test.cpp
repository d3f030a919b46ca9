// The main flow: splash, per-game set-up, the frame loop's course, the click at the results
// and the shutdown.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos_services.h"
#include "game.h"
#include "kit/kit.h"
#include "machine/machine.h"
#include "support/machine_reset.h"
#include "support/scratch_directory.h"
#include "support/screen_text.h"
#include "support/video_pixel.h"

namespace {

namespace fs = std::filesystem;

// Runs a step at every vertical blank; reports the machine's state when the program ends.
class ScriptedHooks : public pc98::MachineHooks {
 public:
  std::function<void(pc98::Machine&)> at_vblank;
  void on_vblank(pc98::Machine& m) override {
    if (at_vblank) at_vblank(m);
  }
  void on_exit(pc98::Machine& m, int status) override {
    std::fprintf(stderr, "status=%d gfx=%d shown=%d drawn=%d cursor=%d fkeys=%d attr=%02X\n",
                 status, m.graphics_on(), m.video.display_page(),
                 pc98::VideoMemoryProbe::draw_page(m.video), m.text.cursor_visible(),
                 m.text.fkey_line_visible(), m.text.at(1, 0).attr);
    for (int row = 0; row < pc98::TextScreen::kRows; ++row) {
      std::string line;
      for (int column = 0; column < pc98::TextScreen::kColumns; ++column) {
        const pc98::TextCell& cell = m.text.at(row, column);
        char hex[8];
        std::snprintf(hex, sizeof hex, "<%04X>", cell.code);
        if (cell.kind == pc98::CellKind::kHalf) line += static_cast<char>(cell.code);
        if (cell.kind == pc98::CellKind::kWideLeft) line += hex;
      }
      std::fprintf(stderr, "row%d:%s\n", row, line.c_str());
    }
  }
};

class MainFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    pc98::reset_machine();
    pc98::machine().set_hooks(&hooks_);
    gfx_open();
    ptr_init();
    player_x = player_y = 0;
    rand_state = 1;
    score = 0.0;
  }
  void TearDown() override { pc98::machine().set_hooks(nullptr); }
  static int pixel(int page, int x, int y) {
    return pc98_test::pixel(pc98::machine().video, page, x, y);
  }
  static std::string row(int r) { return row_text(pc98::machine().text, r); }
  static bool text_blank() {
    for (int r = 0; r < pc98::TextScreen::kRows; ++r) {
      if (!row(r).empty()) return false;
    }
    return true;
  }
  ScriptedHooks hooks_;
};

constexpr int kSplashBlanks = 2 * (1 + 17 * 6) + 130;  // fade in, hold, fade out

TEST_F(MainFlow, SplashWithoutAnImageShowsTheLoadMessage) {
  struct Case {
    int result;
    const char* message;
  };
  const Case cases[] = {
      {PI_CANNOT_OPEN, "QX2.PI not found."},
      {PI_NO_MEMORY, "Out of memory."},
      {PI_INVALID, "Invalid PI file."},
      {-1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    pc98::reset_machine();
    PiInfo info;
    show_splash("qx2.pi", &info, nullptr, c.result);
    EXPECT_EQ(row(0), c.message);
    EXPECT_EQ(pc98::machine().text.cursor_row(), c.message[0] ? 1 : 0);
    EXPECT_EQ(pc98::machine().clock.vblank(), static_cast<std::uint64_t>(kSplashBlanks));
    EXPECT_EQ(pal_tone, 200);
  }
}

class Splash : public MainFlow {
 protected:
  static void use_sample(const char* sample) {
    fs::copy_file(fs::path(PEMI2_PI_SAMPLES) / sample, "qx2.pi");
  }
  ScratchDirectory scratch_;
};

TEST_F(Splash, DrawsTheImageUnderItsPaletteAndPrintsTheComment) {
  use_sample("pilib_16c_61x37_exttags.pi");
  char name[] = "qx2.pi";
  PiInfo info;
  std::uint8_t* pixels = nullptr;
  ASSERT_EQ(pi_load(name, &info, &pixels), PI_OK);
  const std::vector<std::uint8_t> image(pixels, pixels + info.height * (info.width / 2));
  const PiInfo loaded = info;
  show_splash(name, &info, pixels, PI_OK);

  // "コメント : " then the comment: four full-width katakana, then ASCII.
  const std::uint16_t label[] = {0x2533, 0x2561, 0x2573, 0x2548};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pc98::machine().text.at(0, 2 * i).code, label[i]);
  const std::string comment = " : pilib sample: odd width, ext tags";
  EXPECT_EQ(row(0).substr(8), comment);
  EXPECT_EQ(pc98::machine().text.cursor_row(), 1);
  EXPECT_EQ(pc98::machine().text.cursor_column(), 0);

  EXPECT_EQ(std::memcmp(pal_table, loaded.palette, sizeof loaded.palette), 0);
  const int drawn_width = info.width / 8 * 8;
  for (int y = 0; y < info.height; ++y) {
    for (int x = 0; x < drawn_width; ++x) {
      const std::uint8_t byte = image[static_cast<std::size_t>(y * (info.width / 2) + x / 2)];
      ASSERT_EQ(pixel(0, x, y), x % 2 == 0 ? byte >> 4 : byte & 0x0F) << x << ", " << y;
    }
  }
  EXPECT_EQ(pixel(0, drawn_width, 0), 0);
  EXPECT_EQ(pc98::machine().clock.vblank(), static_cast<std::uint64_t>(kSplashBlanks));
}

TEST_F(Splash, NoCommentWritesNothingAndAFailedCommentSaysSo) {
  use_sample("pilib_16c_3x11.pi");
  PiInfo info;
  std::uint8_t* pixels = nullptr;
  ASSERT_EQ(pi_load("qx2.pi", &info, &pixels), PI_OK);
  show_splash("qx2.pi", &info, pixels, PI_OK);
  EXPECT_TRUE(text_blank());

  fs::remove("qx2.pi");
  use_sample("pilib_16c_1x19.pi");
  info = PiInfo{};
  ASSERT_EQ(pi_load("qx2.pi", &info, &pixels), PI_OK);
  ASSERT_NE(info.comment_length, 0u);
  fs::remove("qx2.pi");  // gone before the comment is read
  show_splash("qx2.pi", &info, pixels, PI_OK);
  // "コメントが変?": コメント, が, 変, then '?'.
  const std::uint16_t expected[] = {0x2533, 0x2561, 0x2573, 0x2548, 0x242C, 0x4A51};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pc98::machine().text.at(0, 2 * i).code, expected[i]);
  EXPECT_EQ(row(0).substr(12), "?");
  EXPECT_EQ(std::memcmp(pal_table, info.palette, sizeof info.palette), 0);
}

TEST_F(MainFlow, StartGameSetsUpPageZeroAndAimsWithTheOldPosition) {
  // Page 1 keeps what it held; page 0 is cleared and shows the start disc alone.
  outp(PORT_DRAW_PAGE, 1);
  set_draw_colour(3);
  gfx_circle(100, 100, 4);
  outp(PORT_DRAW_PAGE, 0);
  set_draw_colour(2);
  gfx_circle(500, 300, 4);
  player_x = 600;
  player_y = 50;
  pal_tone = 200;
  last_ball = 17;
  round_no = 4;
  score = 99.0;

  start_game();

  pc98::Machine& m = pc98::machine();
  EXPECT_EQ(m.video.display_page(), 0);
  EXPECT_EQ(pc98::VideoMemoryProbe::draw_page(m.video), 0);
  EXPECT_EQ(pixel(1, 100, 100), 3);
  EXPECT_EQ(pixel(0, 500, 300), 0);
  EXPECT_EQ(pixel(0, 320, 200), 6);
  EXPECT_EQ(pixel(0, 312, 200), 6);
  EXPECT_EQ(pixel(0, 311, 200), 0);
  EXPECT_EQ(pixel(0, 320, 192), 6);
  EXPECT_EQ(pal_tone, 100);
  EXPECT_EQ(pal_table[6][0], 0xFF);
  EXPECT_EQ(last_ball, 0);
  EXPECT_EQ(round_no, 1);
  EXPECT_EQ(score, 0.0);
  EXPECT_EQ(draw_page, 1);
  EXPECT_EQ(spawn_timer, 1);
  EXPECT_EQ(player_x, 320);
  EXPECT_EQ(player_y, 320);
  EXPECT_EQ(ptr_x, 320);
  EXPECT_EQ(ptr_y, 200);
  EXPECT_EQ(player_hit(player_x, player_y), 0);  // the test before the first frame
  EXPECT_EQ(player_hit(320, 200), 1);            // the reason player_y is not 200

  // The first ball was aimed around (600, 50) with round 1's divisor.
  const BallTable placed = balls;
  rand_state = 1;
  player_x = 600;
  player_y = 50;
  spawn_ball(1);
  EXPECT_EQ(placed.vx[0], balls.vx[1]);
  EXPECT_EQ(placed.vy[0], balls.vy[1]);
  EXPECT_EQ(placed.colour[0], balls.colour[1]);
}

TEST_F(MainFlow, FramesFlipPagesUntilTheBorderTouches) {
  rand_state = 1;
  start_game();
  // The hand pulls the mouse left: the player reaches x = 0 in the fourth frame.
  hooks_.at_vblank = [](pc98::Machine& m) { m.mouse.move(-127, 0); };
  play_game();

  pc98::Machine& m = pc98::machine();
  EXPECT_EQ(m.clock.vblank(), 4u);
  EXPECT_EQ(player_x, 0);
  EXPECT_EQ(player_y, 200);
  EXPECT_EQ(draw_page, 1);
  EXPECT_EQ(pc98::VideoMemoryProbe::draw_page(m.video), 0);  // the final frame
  EXPECT_EQ(m.video.display_page(), 1);                      // the frame before it, still shown
  EXPECT_EQ(pixel(0, 0, 200), 6);                            // the player over the border
  EXPECT_EQ(pixel(0, 7, 200), 6);
  EXPECT_EQ(pixel(0, 639, 5), 5);
  EXPECT_EQ(pixel(1, 66, 200), 6);  // the third frame's player
  EXPECT_EQ(pixel(1, 0, 200), 5);
  EXPECT_EQ(spawn_timer, 5);
  accrue_score();  // four frames were scored: a fifth gives the game's own figure
  EXPECT_EQ(score, 0.9999999999999999);
  // The last status line, printed before the final frame's score step.
  EXPECT_EQ(row(0), std::string(24, ' ') + "Score       0     Balls   1    Round   1");
}

TEST_F(MainFlow, StatusLineWidensWithAnEightDigitScore) {
  start_game();
  balls = BallTable{};  // all standing still in the corner
  score = 123456789.0;
  last_ball = 25;
  round_no = 5;
  hooks_.at_vblank = [](pc98::Machine& m) { m.mouse.move(0, 127); };
  play_game();
  EXPECT_EQ(row(0), std::string(24, ' ') + "Score 123456796     Balls  26    Round   5");
}

TEST_F(MainFlow, ClickWaitsForOneButtonAlone) {
  struct Case {
    std::uint8_t held;  // until vblank 5, then the left button alone
  };
  for (const Case c : {Case{0}, Case{3}}) {
    pc98::reset_machine();
    dos_printf("left over");
    game_results.on_screen = true;
    pc98::machine().mouse.set_buttons(c.held);
    bool shown_while_waiting = true;
    hooks_.at_vblank = [&shown_while_waiting](pc98::Machine& m) {
      shown_while_waiting = shown_while_waiting && shown_results().on_screen;
      if (m.clock.vblank() == 5) m.mouse.set_buttons(1);
    };
    wait_for_click();
    EXPECT_EQ(pc98::machine().clock.vblank(), 5u);
    EXPECT_TRUE(text_blank());
    EXPECT_TRUE(shown_while_waiting) << "the results stay until the click";
    EXPECT_FALSE(shown_results().on_screen) << "the click leaves them";
  }
  // Held from the game into the results: the next game starts at once.
  pc98::reset_machine();
  pc98::machine().mouse.set_buttons(1);
  wait_for_click();
  EXPECT_EQ(pc98::machine().clock.vblank(), 0u);
}

using MainFlowDeathTest = MainFlow;

const char* const kFarewell =
    "status=0 gfx=0 shown=0 drawn=0 cursor=1 fkeys=1 attr=E1\n"
    "row0:<2350><2345><234D><2349><2352><234F><234B><2355><2121><2332><2121>-<2353>ink or "
    "<2353>wim- *\n"
    "row1:Thanks to playing! *\n"
    "row2:Written in C\\+\\+20 for today's desktops and web browsers\\. *\n"
    "row3:Same balls[^\n]*\n"
    "row4: *\n";

TEST_F(MainFlowDeathTest, RightClickEndsTheProgramAndRestoresTheMachine) {
  EXPECT_EXIT(
      {
        sys_flag_on();
        con_cursor_hide();
        con_fkeys_hide();
        outp(PORT_DRAW_PAGE, 1);
        outp(PORT_DISPLAY_PAGE, 1);
        dos_printf("\x1b[7mresults");
        pc98::machine().mouse.set_buttons(2);
        wait_for_click();
      },
      ::testing::ExitedWithCode(0), kFarewell);
}

TEST_F(MainFlowDeathTest, RunGamePlaysOneGameAndEndsOnARightClick) {
  const fs::path saved = fs::current_path();
  std::string pattern = (fs::temp_directory_path() / "pemi2_run_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  fs::current_path(pattern);
  pc98::reset_machine();
  pc98::machine().set_start_time(3 * 65536 + 1234);  // the seed is 1234
  // No splash file; the hand pulls the mouse left all the time and, once the results stand,
  // presses the right button.
  hooks_.at_vblank = [](pc98::Machine& m) {
    m.mouse.move(-127, 0);
    if (m.clock.vblank() == kSplashBlanks + 20) m.mouse.set_buttons(2);
  };
  EXPECT_EXIT(run_game(), ::testing::ExitedWithCode(0), kFarewell);
  std::string created;
  std::getline(std::ifstream("PEMI2.DAT"), created);
  EXPECT_EQ(created, "3000.000000");  // made at start-up; the game's score was lower
  pc98::machine().set_start_time(std::nullopt);
  fs::current_path(saved);
  fs::remove_all(pattern);
}

}  // namespace
