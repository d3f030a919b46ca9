// Alt+Enter where no window manager runs (the private X server has none, as a kiosk or a bare
// X session): nobody carries out a request for fullscreen, so the window covers the screen
// itself. The whole picture shows scaled, letter-boxed; the size kept for the next run is the
// one the player gave the window, never the screen's.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/window_fixture.h"

namespace {

std::string kept_settings(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

testing::AssertionResult has_geometry(const xtest::VirtualDisplay& display, xtest::WindowRun& run,
                                      int x, int y, int w, int h) {
  xtest::Geometry g;
  if (xtest::wait_until([&] {
        g = display.geometry(run.window());
        return g.x == x && g.y == y && g.width == w && g.height == h;
      })) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "the window is " << g.width << " x " << g.height << " at " << g.x << ", " << g.y
         << ", not " << w << " x " << h << " at " << x << ", " << y;
}

TEST_F(WindowTest, AltEnterWithoutAWindowManagerFillsTheScreenAndKeepsTheWindowedSize) {
  const std::filesystem::path settings = config_home() / "pemi2/pemi2.conf";
  auto run = start();
  ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
  x({"xdotool", "windowsize", "--sync", run->window(), "1000", "700"});
  ASSERT_TRUE(clock_runs(*run, 10));
  x({"xdotool", "key", "alt+Return"});
  EXPECT_TRUE(has_geometry(*display_, *run, 0, 0, 1280, 1024));
  // The field's border is the picture's outermost rows and columns: at twice the size, 1280 x
  // 800 from row 112, with black above and below.
  constexpr std::uint32_t kCyan = 0x00FFFF;
  EXPECT_TRUE(xtest::wait_until([&] {
    const xtest::Image shown = display_->capture(run->window());
    return shown.width == 1280 && shown.height == 1024 && shown.at(640, 112) == kCyan &&
           shown.at(640, 911) == kCyan && shown.at(0, 512) == kCyan &&
           shown.at(1279, 512) == kCyan && shown.at(640, 111) == 0 && shown.at(640, 912) == 0;
  })) << "not the whole picture at twice its size; "
      << shown(*run);
  display_->close_window(run->window());
  ASSERT_EQ(run->wait_exit(), 0);
  std::string kept = kept_settings(settings);
  EXPECT_NE(kept.find("\nsize = 1000x700\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("\nfullscreen = yes\n"), std::string::npos) << kept;

  // The next run starts fullscreen, and Alt+Enter gives back the player's window, in the
  // middle of the screen where it opened.
  auto again = start();
  EXPECT_TRUE(has_geometry(*display_, *again, 0, 0, 1280, 1024));
  x({"xdotool", "key", "alt+Return"});
  EXPECT_TRUE(has_geometry(*display_, *again, (1280 - 1000) / 2, (1024 - 700) / 2, 1000, 700));
  display_->close_window(again->window());
  ASSERT_EQ(again->wait_exit(), 0);
  kept = kept_settings(settings);
  EXPECT_NE(kept.find("\nsize = 1000x700\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("\nfullscreen = no\n"), std::string::npos) << kept;
}

}  // namespace
