// Watching a replay in the window as a viewer drives it: the band names the replay for as
// long as it plays, Space pauses with a note that says Space resumes, Esc or the right button
// leaves at any time, and at the replay's end the viewer plays a game of their own or leaves.
// The list of kept replays on the first frame's card: one chosen there is watched, and
// leaving it goes back to the list.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "png_writer.h"
#include "replay/replay_file.h"
#include "replay/replay_shelf.h"
#include "support/directory_state.h"
#include "support/window_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Made {
  std::string replay;
  long long end = 0;
  std::string band;
  headless::Result run;
};

// The build's own title picture.
std::string title_picture() { return headless::read_file(PEMI2_SPLASH_PI); }

// The replay of a recorded run's last game, made headless in a sandbox of its own, beside
// the build's title picture if `titled`.
Made make_replay(const char* script, bool titled = false) {
  headless::Sandbox maker;
  if (titled) maker.write("qx2.pi", title_picture());
  maker.write("run.txt", headless::read_file(fs::path(PEMI2_SOURCE_DIR) / "tests" / "data" /
                                             "replays" / script));
  Made made;
  made.run = maker.run({"--input=run.txt", "--make-replay=run.pemi2replay"});
  EXPECT_EQ(made.run.exit_status, 0) << made.run.err;
  made.replay = maker.read("run.pemi2replay");
  std::string error;
  const auto replay = host::load_replay((maker.dir() / "run.pemi2replay").string(), error);
  EXPECT_TRUE(replay) << error;
  if (replay) {
    made.end = static_cast<long long>(replay->header.claims.end);
    made.band = host::replay_band(*replay);
  }
  return made;
}

class WindowWatching : public WindowTest {
 protected:
  // Watches `made` from the sandbox, its scratch folder under the sandbox's tmp.
  std::unique_ptr<xtest::WindowRun> watch(const Made& made) {
    sandbox_.write("run.pemi2replay", made.replay);
    fs::create_directories(sandbox_.beside("tmp"));
    return launch({"--scale=1", "--watch=run.pemi2replay"},
                  {"TMPDIR=" + sandbox_.beside("tmp").string()});
  }

  // At the watched replay's last blank, the card that offers the choice over its results.
  testing::AssertionResult at_the_end(xtest::WindowRun& run, const Made& made) const {
    if (!xtest::wait_until([&] { return run.last_vblank() >= made.end; }, std::chrono::seconds(60)))
      return testing::AssertionFailure() << "the replay never ended: " << shown(run);
    return ink_shows(run, ink_of(host::watched_end_card(made.band)));
  }

  // The program has started anew as a player's own run: a frame log from power-on that shows
  // no results, and the card over the held first frame in a new window.
  testing::AssertionResult started_anew(xtest::WindowRun& run) const {
    const bool fresh = xtest::wait_until([&] {
      const auto frames = run.frames();
      return !frames.empty() && frames.front().v == 0 &&
             frames.back().text[8].find("GAME OVER") == std::string::npos;
    });
    if (!fresh) return testing::AssertionFailure() << "no new run: " << shown(run);
    if (run.window_anew().empty()) return testing::AssertionFailure() << "no new window";
    if (!xtest::wait_until([&] { return xtest::start_card_ink(*display_, run).count > 300; }))
      return testing::AssertionFailure() << "no card over the first frame: " << shown(run);
    return testing::AssertionSuccess();
  }

  std::vector<std::string> scratch() const { return entries(sandbox_.beside("tmp")); }
};

// A replay begun with a title picture, which the viewer's folder holds too.
TEST_F(WindowWatching, TheBandNamesTheReplayAndSpacesPauseNoteSaysSpaceResumes) {
  const Made made = make_replay("five_rounds.txt", true);
  sandbox_.write("qx2.pi", title_picture());
  auto run = watch(made);
  ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
  const long band = ink_of(host::watching_band(made.band));
  EXPECT_TRUE(ink_shows(*run, band)) << "the band, and nothing else, over the game";
  if (std::getenv("PEMI2_DOCS_PICTURES")) {
    ASSERT_TRUE(clock_runs(*run, 900));  // some balls out
    keep_for_docs(*run, "window-watching.png");
  }
  x({"xdotool", "key", "space"});
  ASSERT_TRUE(clock_stands_still(*run));
  EXPECT_TRUE(ink_shows(
      *run, ink_of(host::stack_notes(host::watching_pause_note(), host::watching_band(made.band)))))
      << "the note that names Space, with the band under it";
  const auto frames = run->frames();
  for (const std::string& row : frames.back().text) EXPECT_EQ(row.find("Space"), std::string::npos);
  x({"xdotool", "key", "space"});
  EXPECT_TRUE(clock_runs(*run, 60));
  EXPECT_TRUE(ink_shows(*run, band)) << "the pause note gone, the band still there";
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0);
}

// What the viewer does, and when: mid-game (a long replay) or at the end (a short one).
struct ChoiceCase {
  const char* name;
  std::vector<std::string> action;  // xdotool's words
  bool at_end;
  bool plays;  // starts a game of the player's own; else the run ends
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class WindowWatchingChoice : public WindowWatching,
                             public testing::WithParamInterface<ChoiceCase> {};

TEST_P(WindowWatchingChoice, TheViewerLeavesOrPlays) {
  const ChoiceCase& c = GetParam();
  sandbox_.write("PEMI2.DAT", "99999.500000\n");
  const Made made = make_replay(c.at_end ? "random_1.txt" : "five_rounds.txt");
  auto run = watch(made);
  if (c.at_end) {
    ASSERT_TRUE(at_the_end(*run, made));
  } else {
    ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
    ASSERT_TRUE(clock_runs(*run, 30));
  }
  std::vector<std::string> action = {"xdotool"};
  action.insert(action.end(), c.action.begin(), c.action.end());
  x(action);
  if (!c.plays) {
    EXPECT_EQ(run->wait_exit(), 0) << run->standard_error();
    headless::Ending ending;
    run->frames(&ending);
    EXPECT_EQ(ending.why, "closed");
    EXPECT_TRUE(c.at_end ? ending.v == made.end : ending.v < made.end)
        << "ended at blank " << ending.v << "; the replay ends at " << made.end;
  } else {
    ASSERT_TRUE(started_anew(*run));
    EXPECT_EQ(scratch(), std::vector<std::string>{}) << "the watch's scratch folder is gone";
    click_to_start(*run);
    ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
    EXPECT_TRUE(ink_shows(*run, 0)) << "no band over the player's own game";
    EXPECT_TRUE(in_one_game(*run, "the hand's move", [&]() -> testing::AssertionResult {
      if (auto at = disc_shows_at(*run, 320, 200); !at) return at;
      x({"xdotool", "mousemove_relative", "--", "50", "30"});
      return disc_shows_at(*run, 370, 230) << " (the hand is not the game's)";
    }));
    display_->close_window(run->window());
    EXPECT_EQ(run->wait_exit(), 0) << run->standard_error();
  }
  EXPECT_EQ(scratch(), std::vector<std::string>{});
  EXPECT_EQ(sandbox_.read("PEMI2.DAT"), "99999.500000\n") << "the player's best as it was";
  EXPECT_EQ(run->standard_error().find("pemi2:"), std::string::npos) << run->standard_error();
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowWatchingChoice,
    testing::Values(ChoiceCase{"EscMidGame", {"key", "Escape"}, false, false},
                    ChoiceCase{"RightButtonMidGame", {"click", "3"}, false, false},
                    ChoiceCase{"EscAtTheEnd", {"key", "Escape"}, true, false},
                    ChoiceCase{"RightButtonAtTheEnd", {"click", "3"}, true, false},
                    ChoiceCase{"EnterAtTheEndPlays", {"key", "Return"}, true, true},
                    ChoiceCase{"AClickAtTheEndPlays", {"click", "1"}, true, true}),
    [](const testing::TestParamInfo<ChoiceCase>& row) { return std::string(row.param.name); });

// The sandbox's kept replays: a five-round game the best, the fourth game of a run among the
// recent ones, and a file that is no replay.
class WindowReplayList : public WindowWatching {
 protected:
  void keep_replays() {
    fourth_ = make_replay("random_2.txt");
    fs::create_directories(sandbox_.dir() / "replays" / "recent");
    sandbox_.write("replays/best.pemi2replay", make_replay("five_rounds.txt").replay);
    sandbox_.write("replays/recent/20000101-000100-game-4.pemi2replay", fourth_.replay);
    sandbox_.write("replays/recent/broken.pemi2replay", "#replay format 1\n");
    sandbox_.write("PEMI2.DAT", "99999.500000\n");
    sandbox_.write("qx2.pi", title_picture());
  }

  // The list as the window shows it, `chosen` marked.
  static long list_ink(std::size_t chosen) {
    return ink_of(host::shelf_card(
        {"best    1970-01-01  46730 in round 5", "recent  2000-01-01  99 in round 1"}, chosen, 1));
  }

  // The fourth game watched to its end, as --watch shows it.
  void watched_fourth(xtest::WindowRun& run) const {
    ASSERT_TRUE(run.window_anew().size()) << "no window for the watch";
    ASSERT_TRUE(xtest::wait_until([&] {
      return run.standard_output().find("verified: 99 in round 1") != std::string::npos;
    })) << run.standard_output();
    ASSERT_TRUE(at_the_end(run, fourth_));
    const auto frames = run.frames();
    ASSERT_GT(frames.size(), static_cast<std::size_t>(fourth_.end));
    EXPECT_EQ(frames[static_cast<std::size_t>(fourth_.end)].crc, fourth_.run.at(fourth_.end).crc);
  }

  Made fourth_;
};

TEST_F(WindowReplayList, ChosenWithTheKeysItIsWatchedAndEscGoesBack) {
  keep_replays();
  auto run = launch({"--scale=1"});
  ASSERT_TRUE(
      xtest::wait_until([&] { return xtest::start_card_ink(*display_, *run).count > 300; }));
  EXPECT_TRUE(ink_shows(*run, ink_of(host::start_card())));
  keep_for_docs(*run, "window-held.png");
  x({"xdotool", "key", "l"});
  EXPECT_TRUE(ink_shows(*run, list_ink(0)));
  x({"xdotool", "key", "Down"});
  EXPECT_TRUE(ink_shows(*run, list_ink(1)));
  keep_for_docs(*run, "window-replays.png");
  x({"xdotool", "key", "Return"});
  watched_fourth(*run);

  x({"xdotool", "key", "Escape"});  // back to the card, over a fresh run's first frame
  ASSERT_TRUE(started_anew(*run));
  EXPECT_TRUE(ink_shows(*run, ink_of(host::start_card())));
  x({"xdotool", "key", "l"});  // the list there as before, and back
  EXPECT_TRUE(ink_shows(*run, list_ink(0)));
  x({"xdotool", "key", "Escape"});
  EXPECT_TRUE(ink_shows(*run, ink_of(host::start_card())));
  click_into(*run);  // a game of the player's own
  ASSERT_GE(run->wait_for_text("Score "), 0) << shown(*run);
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0);
  EXPECT_EQ(sandbox_.read("PEMI2.DAT"), "99999.500000\n");
}

TEST_F(WindowReplayList, AClickOnARowWatchesIt) {
  keep_replays();
  auto run = launch({"--scale=1"});
  ASSERT_TRUE(
      xtest::wait_until([&] { return xtest::start_card_ink(*display_, *run).count > 300; }));
  x({"xdotool", "key", "l"});
  ASSERT_TRUE(ink_shows(*run, list_ink(0)));
  // The second row's middle, where the card shows it in the middle of the picture.
  const host::NotePicture card = host::shelf_card(
      {"best    1970-01-01  46730 in round 5", "recent  2000-01-01  99 in round 1"}, 0, 1);
  const host::NotePlace place = host::place_note(host::Placement{0, 0, 640, 400}, card.w, card.h);
  int row_y = 0;
  while (host::note_line_at(row_y) != host::kFirstShelfLine + 1) ++row_y;
  x({"xdotool", "mousemove", "--window", run->window(), "320", std::to_string(place.y + row_y + 8),
     "click", "1"});
  watched_fourth(*run);
  display_->close_window(run->window());
  EXPECT_EQ(run->wait_exit(), 0);
}

}  // namespace
