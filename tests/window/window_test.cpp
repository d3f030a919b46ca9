// The real window under a private X server: what it shows, how the mouse steers the disc,
// pausing, screenshots, recording, closing.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "display/note_band.h"
#include "display/screen_geometry.h"
#include "kit/kit.h"
#include "pause_note.h"
#include "support/pi_literal_encoder.h"
#include "support/window_fixture.h"

namespace {

const std::string kDefaultPalette =
    "000 00f f00 f0f 0f0 0ff ff0 fff 777 00a a00 a0a 0a0 0aa aa0 aaa";

std::string before_end(const std::string& log) { return log.substr(0, log.rfind("{\"end\"")); }

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(WindowTest, ShowsTheSplashThenTheGameAndTheDiscFollowsTheMouse) {
  // A splash of four upright bands: blue, red, green, yellow.
  const std::uint8_t bands[4] = {1, 2, 4, 6};
  std::vector<std::uint8_t> pixels(640 * 400);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = bands[(i % 640) / 160];
  pi_test::PiEncodeOptions options;
  options.palette.assign(&PAL_DEFAULT[0][0], &PAL_DEFAULT[0][0] + 48);
  const auto pi = pi_test::encode_pi(pixels, 640, 400, options);
  sandbox_.write("QX2.PI", std::string(pi.begin(), pi.end()));

  auto run = launch({"--scale=1"}, {}, /*paced_title=*/true);
  const xtest::Geometry g = display_->geometry(run->window());
  EXPECT_EQ(g.width, 640);
  EXPECT_EQ(g.height, 400);

  // Faded in: the splash fills the window in its own colours.
  ASSERT_TRUE(xtest::wait_until([&] {
    for (const auto& frame : run->frames())
      if (frame.gfx && frame.palette == kDefaultPalette) return true;
    return false;
  }));
  // A slow host may leave out a picture or two; the splash holds for over two seconds.
  std::string seen;
  EXPECT_TRUE(xtest::wait_until([&] {
    const xtest::Image splash = display_->capture(run->window());
    seen.clear();
    for (int band = 0; band < 4; ++band) {
      char text[16];
      std::snprintf(text, sizeof text, "%06x ", splash.at(band * 160 + 80, 300));
      seen += text;
    }
    return seen == "0000ff ff0000 00ff00 ffff00 ";
  })) << "the bands show "
      << seen;

  // The game: the disc at the start position, then wherever the hand takes it.
  click_to_start(*run);
  ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
  EXPECT_EQ(display_->title(run->window()), "PEMIROKU 2 -Sink or Swim-\n")
      << "the game's name as the menus have it, and nothing else";
  EXPECT_TRUE(in_one_game(*run, "the disc's two moves", [&]() -> testing::AssertionResult {
    if (auto at = disc_shows_at(*run, 320, 200); !at) return at;
    x({"xdotool", "mousemove_relative", "--", "100", "-50"});
    if (auto at = disc_shows_at(*run, 420, 150); !at) return at;
    x({"xdotool", "mousemove_relative", "--", "-60", "80"});
    return disc_shows_at(*run, 360, 230);
  }));

  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0);
}

// A fresh start with nobody at the mouse: the title plays, then the game waits at its first
// frame with the card over it, and the machine's clock stands still there for half a minute
// (a running clock would have gone on by 1,700 blanks); the first click starts play with the
// mouse captured. The card is the host's: nothing of it reaches the text screen.
TEST_F(WindowTest, AFreshStartWaitsAtTheFirstFrameWithTheCardUntilTheFirstClick) {
  auto run = launch({"--scale=1"});
  ASSERT_TRUE(xtest::wait_until([&] { return note_ink(*run).count > 300; })) << "no card";
  const long long held = run->last_vblank();
  std::this_thread::sleep_for(std::chrono::seconds(30));
  EXPECT_EQ(run->last_vblank(), held) << "the clock went on";
  const xtest::Spot card = note_ink(*run);
  EXPECT_NEAR(card.x, 320, 32);
  EXPECT_GT(card.y, 200 + 40) << "below the disc, which waits in the middle";
  EXPECT_LT(card.y, 400 - 40);
  EXPECT_EQ(disc(*run).count, 0) << "the first frame dimmed under the card";
  const auto frames = run->frames();
  for (const std::string& row : frames.back().text) {
    EXPECT_EQ(row.find("lick"), std::string::npos) << row;
  }

  click_into(*run);
  ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
  EXPECT_TRUE(xtest::wait_until([&] { return note_ink(*run).count == 0; }))
      << "the card stays; " << shown(*run);
  // A game ends only while the mouse is captured (released, the machine stands still), so a
  // click that starts another game never stands in for this first click's capture.
  EXPECT_TRUE(
      in_one_game(*run, "the move after the first click", [&]() -> testing::AssertionResult {
        if (auto at = disc_shows_at(*run, 320, 200); !at) return at;
        x({"xdotool", "mousemove_relative", "--", "50", "30"});
        return disc_shows_at(*run, 370, 230) << " (the click did not capture the mouse)";
      }));
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0) << run->standard_error();
}

// A size the settings file asks for and the screen cannot hold is told as the file's.
TEST_F(WindowTest, ASizeFromTheSettingsThatDoesNotFitIsToldAsTheFiles) {
  std::filesystem::create_directories(config_home() / "pemi2");
  std::ofstream(config_home() / "pemi2/pemi2.conf") << "size = 3\n";
  auto run = launch({});
  const xtest::Geometry g = display_->geometry(run->window());
  EXPECT_EQ(g.width, 1280);
  EXPECT_EQ(g.height, 800);
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0);
  EXPECT_NE(run->standard_error().find(
                "pemi2: size = 3 in pemi2.conf does not fit this screen: 2 instead\n"),
            std::string::npos)
      << run->standard_error();
}

// The desktop ties the window to its entry by the entry's name, and shows the game's icon.
TEST_F(WindowTest, TheWindowHasTheDesktopEntrysNameAndTheGamesIcon) {
  auto run = launch({"--scale=1"});
  std::string wm_class, icon;
  display_->run({"xprop", "-id", run->window(), "WM_CLASS"}, &wm_class);
  display_->run({"xprop", "-id", run->window(), "-notype", "_NET_WM_ICON"}, &icon);
  EXPECT_NE(wm_class.find("\"io.github.pemi2.pemi2\""), std::string::npos) << wm_class;
  EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos) << icon.substr(0, 200);
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0);
}

// The first size fits the screen: 90 % of it with nothing named (here 1280 x 1024, where no
// whole multiple past once fits: the largest 16:10 size), a --scale too large for it the
// largest that fits, said on standard error and on the picture. What the player makes of the
// size is kept for the next run, unless the command line names one for that run.
TEST_F(WindowTest, TheFirstSizeFitsTheScreenAndThePlayersSizeIsKept) {
  struct Case {
    std::vector<std::string> args;
    int w, h;
    std::string said;
  };
  const Case first[] = {
      {{}, 1152, 720, ""},
      {{"--scale=3"}, 1280, 800, "--scale=3 does not fit this screen: 2 instead"}};
  for (const Case& c : first) {
    SCOPED_TRACE(c.args.empty() ? "no size named" : c.args[0]);
    auto run = launch(c.args);
    const xtest::Geometry g = display_->geometry(run->window());
    EXPECT_EQ(g.width, c.w);
    EXPECT_EQ(g.height, c.h);
    if (!c.said.empty()) {
      EXPECT_NE(run->standard_error().find("pemi2: " + c.said + "\n"), std::string::npos)
          << run->standard_error();
      EXPECT_TRUE(xtest::wait_until([&] { return note_ink(*run).count > 300; }));
    }
    display_->close_window(run->window());
    EXPECT_EQ(run->wait_exit(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(config_home() / "pemi2/pemi2.conf"))
      << "nothing the player chose, nothing kept";

  auto run = start();
  x({"xdotool", "windowsize", "--sync", run->window(), "1000", "700"});
  ASSERT_TRUE(clock_runs(*run, 10));
  display_->close_window(run->window());
  ASSERT_EQ(run->wait_exit(), 0);
  const std::string kept = slurp(config_home() / "pemi2/pemi2.conf");
  for (const Case& c : {Case{{}, 1000, 700, ""}, Case{{"--scale=1"}, 640, 400, ""}}) {
    SCOPED_TRACE(c.args.empty() ? "the kept size" : "the command line's");
    auto again = launch(c.args);
    const xtest::Geometry g = display_->geometry(again->window());
    EXPECT_EQ(g.width, c.w);
    EXPECT_EQ(g.height, c.h);
    display_->close_window(again->window());
    EXPECT_EQ(again->wait_exit(), 0);
    EXPECT_EQ(slurp(config_home() / "pemi2/pemi2.conf"), kept) << "the file as the player left it";
  }
}

// At twice the size, a hand's motion of N desktop pixels is N / 2 picture pixels, so the disc
// crosses the screen as far as the cursor would; half pixels are carried to the next poll.
// A burst of identical moves sent back to back, within one poll or over a few, arrives whole.
struct ScaleCase {
  const char* name;
  int scale;
  std::vector<int> steps;  // desktop pixels to the right
  bool burst;              // all at once, else one poll each at least
  int on_screen;           // how far the disc then is from the start, in window pixels
};

// Named by its row, in the test's name as in a failure.
void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

class WindowScale : public WindowTest, public testing::WithParamInterface<ScaleCase> {};

TEST_P(WindowScale, TheDiscMovesAsFarAsTheDesktopCursor) {
  const ScaleCase& c = GetParam();
  auto run = start({"--scale=" + std::to_string(c.scale)});
  ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
  int sent = 0;  // desktop pixels to the right, over every game
  EXPECT_TRUE(in_one_game(*run, "the moves", [&]() -> testing::AssertionResult {
    if (auto at = disc_shows_at(*run, 320.0 * c.scale, 200.0 * c.scale); !at) return at;
    // A game that ended during the moves may have left part of a picture pixel carried:
    // taken back, it comes to no whole pixel, and the next moves start from none.
    if (const int carried = sent % c.scale; carried != 0) {
      x({"xdotool", "mousemove_relative", "--", std::to_string(-carried), "0"});
      sent -= carried;
    }
    std::vector<std::string> burst = {"xdotool"};
    for (int step : c.steps) {
      const std::vector<std::string> move = {"mousemove_relative", "--", std::to_string(step), "0"};
      sent += step;
      if (c.burst) {
        burst.insert(burst.end(), move.begin(), move.end());
        continue;
      }
      const long long v = run->last_vblank();
      x({"xdotool", move[0], move[1], move[2], move[3]});
      if (!xtest::wait_until([&] { return run->last_vblank() > v + 1; }))
        return testing::AssertionFailure() << "no poll after a move: " << shown(*run);
    }
    if (c.burst) x(burst);
    return disc_shows_at(*run, 320.0 * c.scale + c.on_screen, 200.0 * c.scale);
  }));
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0) << run->standard_error();
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowScale,
    testing::Values(ScaleCase{"Twice100", 2, {100}, false, 100},
                    ScaleCase{"TwiceThreeSingles", 2, {1, 1, 1}, false, 2},
                    ScaleCase{"TwiceFourSingles", 2, {1, 1, 1, 1}, false, 4},
                    ScaleCase{"OnceBurstOf20Fives", 1, std::vector<int>(20, 5), true, 100},
                    ScaleCase{"OnceBurstOf40Ones", 1, std::vector<int>(40, 1), true, 40},
                    ScaleCase{"TwiceBurstOf30Threes", 2, std::vector<int>(30, 3), true, 90}),
    [](const testing::TestParamInfo<ScaleCase>& row) { return std::string(row.param.name); });

// A press let go before the next poll (a tap) is seen as down by that one poll: at the
// results it starts the next game.
TEST_F(WindowTest, AClickOfNoDurationIsSeenAtTheResults) {
  auto run = start({"--scale=1"});
  ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
  const long long results = game_over(*run);
  ASSERT_GE(results, 0) << shown(*run);
  x({"xdotool", "mousedown", "1", "mouseup", "1"});  // one tap, released at once
  EXPECT_TRUE(next_game_after(*run, results)) << "the tap never reached the game";
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0);
}

TEST_F(WindowTest, EscPausesTheMachineAndTheClickThatResumesDoesNotReachTheGame) {
  auto run = start({"--scale=1"});
  ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
  const long long results = game_over(*run);
  ASSERT_GE(results, 0) << shown(*run);

  x({"xdotool", "key", "Escape"});
  ASSERT_TRUE(clock_stands_still(*run));
  EXPECT_GT(note_ink(*run).count, 300) << "the note on the picture";
  // Dimmed by the host: no text shows white; the machine's colours are untouched.
  const xtest::Image dimmed = display_->capture(run->window());
  EXPECT_EQ(xtest::find_colour(dimmed, kWhite, 0, 0, dimmed.width, dimmed.height).count, 0);
  EXPECT_EQ(run->frames().back().palette, kDefaultPalette);

  x({"xdotool", "click", "1"});  // captures only
  ASSERT_TRUE(clock_runs(*run, 60));
  EXPECT_TRUE(xtest::wait_until([&] { return note_ink(*run).count == 0; }))
      << "the note stays; " << shown(*run);
  EXPECT_TRUE(xtest::wait_until([&] {
    const xtest::Image shown = display_->capture(run->window());
    return xtest::find_colour(shown, kWhite, 0, 0, shown.width, shown.height).count > 100;
  })) << "no longer dimmed; "
      << shown(*run);
  EXPECT_NE(run->frames().back().text[8].find("GAME OVER"), std::string::npos)
      << "still at the results";
  // This one is the game's: once more. Held over a few polls, as a hand holds a button.
  x({"xdotool", "mousedown", "1"});
  ASSERT_TRUE(clock_runs(*run, 5));
  x({"xdotool", "mouseup", "1"});
  EXPECT_TRUE(next_game_after(*run, results));
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0);
}

// Paused, the picture itself says so, at any size, as in fullscreen, which has no title to
// say it (here a window as large as the screen stands in for it: a private X server has no
// window manager to make one fullscreen). The note goes near the top, clear of the results
// and of the disc; with the disc moved near the top, near the bottom instead, and a
// screenshot's note told meanwhile joins it there. The note is the host's, never the
// machine's screen. On software GL the window draws its own pixels; the renderer named
// through SDL_RENDER_DRIVER draws through a GL texture instead, and must show the same.
struct PauseCase {
  const char* name;
  std::string size;  // the scale, or a size the window is made
  int w, h;
  std::string renderer;  // SDL_RENDER_DRIVER; empty: the window's own choice
  bool disc_near_top;
};

void PrintTo(const PauseCase& c, std::ostream* out) { *out << c.name; }

class WindowPaused : public WindowTest, public testing::WithParamInterface<PauseCase> {};

TEST_P(WindowPaused, ThePictureSaysSoClearOfTheDisc) {
  const PauseCase& c = GetParam();
  const bool scale = c.w == 0;
  auto run = start({"--scale=" + (scale ? c.size : std::string("1"))},
                   {"SDL_RENDER_DRIVER=" + c.renderer});
  if (!scale) {
    x({"xdotool", "windowmove", "--sync", run->window(), "0", "0", "windowsize", "--sync",
       run->window(), std::to_string(c.w), std::to_string(c.h)});
  }
  ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
  const xtest::Geometry g = display_->geometry(run->window());
  const host::Placement picture = host::fit_picture(g.width, g.height);
  // The note's ink in the window's rows of the picture's rows `rows`, or in all of them.
  auto note_ink = [&](std::optional<host::DotRows> rows = std::nullopt) {
    const xtest::Image shown = display_->capture(run->window());
    if (!rows) return xtest::find_colour(shown, host::kNoteInk, 0, 0, shown.width, shown.height);
    const int top = picture.y + rows->top * picture.h / 400;
    const int bottom = picture.y + (rows->bottom * picture.h + 399) / 400;
    return xtest::find_colour(shown, host::kNoteInk, 0, top, shown.width, bottom - top);
  };
  EXPECT_EQ(note_ink().count, 0) << "no note in play";
  // Paused in play: no ball can end the game while the note is measured.
  ASSERT_TRUE(in_one_game(*run, "the pause", [&]() -> testing::AssertionResult {
    if (c.disc_near_top) {
      x({"xdotool", "mousemove_relative", "--", "0", std::to_string(-160 * picture.h / 400)});
      if (!xtest::wait_until([&] {
            const xtest::Spot spot = disc(*run);
            return spot.count > 100 && spot.y < picture.y + 60.0 * picture.h / 400;
          })) {
        return testing::AssertionFailure() << "the disc not near the top: " << shown(*run);
      }
    }
    x({"xdotool", "key", "Escape"});
    return clock_stands_still(*run);
  }));
  const host::NoteBand band = c.disc_near_top ? host::NoteBand::kBottom : host::NoteBand::kTop;
  const xtest::Spot note = note_ink();
  EXPECT_GT(note.count, 300);
  EXPECT_EQ(note_ink(host::band_rows(band)).count, note.count) << "all in its band";
  EXPECT_NEAR(note.x, g.width / 2.0, g.width / 10.0);
  const auto frames = run->frames();
  for (const std::string& row : frames.back().text)
    EXPECT_EQ(row.find("paused"), std::string::npos);
  if (c.disc_near_top) {
    x({"xdotool", "key", "F12"});
    EXPECT_TRUE(xtest::wait_until([&] {
      const long all = note_ink().count;
      return all > note.count + 300 && note_ink(host::band_rows(band)).count == all;
    })) << "the screenshot's note, with the pause note in its band; "
        << shown(*run);
  }
  x({"xdotool", "click", "1"});
  ASSERT_TRUE(clock_runs(*run));
  EXPECT_TRUE(xtest::wait_until([&] { return note_ink().count == 0; })) << "gone; " << shown(*run);
  // The picture again in its own colours: the disc, yellow, where the game has it.
  EXPECT_TRUE(xtest::wait_until([&] { return disc(*run).count > 100; })) << shown(*run);
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowPaused,
    testing::Values(
        PauseCase{"Scale1", "1", 0, 0, "", false},
        PauseCase{"Scale1DiscNearTheTop", "1", 0, 0, "", true},
        PauseCase{"Scale2", "2", 0, 0, "", false},
        PauseCase{"AsLargeAsTheScreen", "the screen", 1280, 1024, "", false},
        PauseCase{"AsLargeAsTheScreenDiscNearTheTop", "the screen", 1280, 1024, "", true},
        PauseCase{"Scale2ThroughOpenGl", "2", 0, 0, "opengl", false},
        PauseCase{"NoWholeScaleThroughOpenGl", "no whole scale", 1000, 700, "opengl", false},
        PauseCase{"NoWholeScaleThroughOpenGlDiscNearTheTop", "no whole scale", 1000, 700, "opengl",
                  true}),
    [](const testing::TestParamInfo<PauseCase>& row) { return std::string(row.param.name); });

TEST_F(WindowTest, F12SavesThePictureUnderANewNameEachTime) {
  auto run = start({"--scale=1"});
  ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
  auto shots = [&] {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox_.dir()))
      if (entry.path().filename().string().rfind("pemi2-", 0) == 0) found.push_back(entry.path());
    return found;
  };
  for (std::size_t n = 1; n <= 2; ++n) {
    x({"xdotool", "key", "F12"});
    ASSERT_TRUE(xtest::wait_until([&] { return shots().size() == n; }));
  }
  // Told on the picture for a moment, near its top, clear of the disc and the results; the
  // disc stays in the middle, so that holds in play and at the results of a game a ball ended.
  EXPECT_TRUE(xtest::wait_until([&] {
    const xtest::Spot note = note_ink(*run);
    return note.count > 300 && note.y < 80;
  })) << "no note of the screenshot; "
      << shown(*run);
  EXPECT_TRUE(xtest::wait_until([&] { return note_ink(*run).count == 0; }))
      << "the note stays; " << shown(*run);
  for (const auto& shot : shots()) {
    ASSERT_TRUE(xtest::wait_until([&] { return std::filesystem::file_size(shot) > 24; }));
    const std::string png = sandbox_.read(shot.filename().string());
    EXPECT_EQ(png.substr(12, 12), std::string("IHDR\0\0\x02\x80\0\0\x01\x90", 12));
  }
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0);
}

TEST_F(WindowTest, PlaysInTheFolderItIsGivenAndF12SavesIntoThePicturesFolderOfUserDirs) {
  const std::filesystem::path play = sandbox_.beside("play"), config = sandbox_.beside("config");
  std::filesystem::create_directory(config);
  std::ofstream(config / "user-dirs.dirs")
      << "XDG_PICTURES_DIR=\"" << sandbox_.beside("my shots").string() << "\"\n";
  xtest::WindowRun run(*display_, sandbox_,
                       {kTime, kUnpacedTitle, "--scale=1", "--data-dir=" + play.string()},
                       {"XDG_PICTURES_DIR=", "XDG_CONFIG_HOME=" + config.string(),
                        "HOME=" + sandbox_.beside("home").string()});
  ASSERT_FALSE(run.window().empty()) << run.standard_error();
  // The folder is told on the picture too, near its top, over the title.
  EXPECT_TRUE(xtest::wait_until([&] {
    const xtest::Spot note = note_ink(run);
    return note.count > 300 && note.y < 80;
  })) << "no note of the folder";
  click_to_start(run);
  ASSERT_GE(run.wait_for_text("Score "), 0) << shown(run);
  EXPECT_EQ(run.standard_error(), "pemi2: playing in " + play.string() + "\n");
  EXPECT_TRUE(std::filesystem::is_directory(play));

  x({"xdotool", "key", "F12"});
  const std::filesystem::path shots = sandbox_.beside("my shots");
  std::filesystem::path shot;
  ASSERT_TRUE(xtest::wait_until([&] {
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(shots, missing)) {
      shot = entry.path();
    }
    return !shot.empty();
  }));
  // The picture tells of it, the window's title stays the game's name.
  EXPECT_TRUE(xtest::wait_until([&] { return note_ink(run).count > 300; })) << shown(run);
  EXPECT_EQ(display_->title(run.window()), "PEMIROKU 2 -Sink or Swim-\n");
  display_->close_window(run.window());
  EXPECT_EQ(run.wait_exit(), 0);
}

TEST_F(WindowTest, ARecordedSessionReplaysHeadlessToTheSameFrameLog) {
  auto run = start({"--scale=1", "--record=rec.txt"});
  ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
  x({"xdotool", "mousemove_relative", "--", "30", "-20"});
  ASSERT_TRUE(clock_runs(*run, 10));
  x({"xdotool", "key", "Escape"});  // a pause in the middle changes nothing in the log
  ASSERT_TRUE(clock_stands_still(*run));
  x({"xdotool", "click", "1"});
  ASSERT_TRUE(clock_runs(*run, 10));
  x({"xdotool", "mousemove_relative", "--", "-400", "0"});
  ASSERT_GE(run->wait_for_text("GAME OVER"), 0) << shown(*run);
  x({"xdotool", "mousedown", "1"});  // once more
  ASSERT_TRUE(clock_runs(*run, 5));
  x({"xdotool", "mouseup", "1"});
  ASSERT_TRUE(clock_runs(*run, 20));
  display_->close_window(run->window());
  ASSERT_EQ(run->wait_exit(), 0);

  const std::string window_log = slurp(run->log_path());
  const long long last = run->last_vblank();
  std::filesystem::remove(sandbox_.dir() / "PEMI2.DAT");  // as it was when the window started
  const headless::Result replay =
      sandbox_.run({"--input=rec.txt", "--until=" + std::to_string(last)});
  EXPECT_EQ(replay.ending.why, "until");
  EXPECT_EQ(before_end(replay.log_text), before_end(window_log));
}

}  // namespace
