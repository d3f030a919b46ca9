// A game's results as the replay made of a headless run claims them, which the host takes from
// the game (game_facts.h), against what the run's screen showed: the same score, round, game
// and blank for every way a game's results come out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/headless_run.h"

namespace {

namespace fs = std::filesystem;
using headless::Sandbox;

const fs::path kReplays = fs::path(PEMI2_SOURCE_DIR) / "tests" / "data" / "replays";

// The last game the frame log shows ending: which one of the run, the blank that first shows
// its results, and its score and round as the screen shows them.
struct ShownGame {
  unsigned long long game = 0;
  long long end = -1;
  std::string score, round;
};

std::string word_after(const std::string& row, const std::string& label) {
  const auto at = row.find(label);
  if (at == std::string::npos) return "";
  const auto start = row.find_first_not_of(' ', at + label.size());
  const auto end = row.find_first_of(" .", start);
  return row.substr(start, end - start);
}

ShownGame last_game_shown(const headless::Result& run) {
  ShownGame shown;
  bool at_results = false;
  for (const headless::Frame& frame : run.frames) {
    const bool over =
        frame.text.size() > 10 && frame.text[8].find("----GAME OVER----") != std::string::npos;
    if (over && !at_results) {
      shown = {shown.game + 1, frame.v, word_after(frame.text[10], "Your Score is"),
               word_after(frame.text[0], "Round")};
    }
    at_results = over;
  }
  return shown;
}

std::string claim(const std::string& replay, const std::string& key) {
  const std::string label = "\n#replay " + key + " ";
  const auto at = replay.find(label);
  if (at == std::string::npos) return "";
  return replay.substr(at + label.size(), replay.find('\n', at + label.size()) - at - label.size());
}

TEST(GameResults, TheReplaysClaimsAreWhatTheResultsShowed) {
  struct Case {
    const char* what;
    const char* script;       // a recorded run in tests/data/replays
    const char* best;         // PEMI2.DAT before the run; null: none
    bool read_only_best;      // the file cannot be replaced
    const char* best_row;     // row 12 of the last results
    const char* save_row;     // row 23
    unsigned long long game;  // which game of the run ends last
  };
  const std::string kNewBest = std::string(31, ' ') + "You got HIGH SCORE !!";
  const std::string kCantSave = std::string(30, ' ') + "Can't save HIGH SCORE !!";
  const Case cases[] = {
      {"a new best, saved", nullptr, "0", false, kNewBest.c_str(), "", 1},
      {"not a best", nullptr, "99999999", false, "", "", 1},
      {"a new best the file cannot take", nullptr, "0", true, kNewBest.c_str(), kCantSave.c_str(),
       1},
      {"five rounds, the first best score file", "five_rounds.txt", nullptr, false,
       kNewBest.c_str(), "", 1},
      {"the last of several games, one left before a blank showed it", "random_1.txt", "99999999",
       false, "", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Sandbox sandbox;
    // Without a mouse the first game ends at once; a blank well after it lets the run see it.
    sandbox.write("run.txt", c.script ? headless::read_file(kReplays / c.script)
                                      : "time 946684800\n1000 0 0 0\n");
    if (c.best) sandbox.write("PEMI2.DAT", c.best);
    if (c.read_only_best) fs::permissions(sandbox.dir() / "PEMI2.DAT", fs::perms::owner_read);
    const auto run = sandbox.run({"--input=run.txt", "--make-replay=out.pemi2replay"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const ShownGame shown = last_game_shown(run);
    ASSERT_GE(shown.end, 0) << "no game ended";
    const headless::Frame& results = run.at(shown.end);
    ASSERT_EQ(results.text.size(), 25u);
    EXPECT_EQ(results.text[12].find("HIGH SCORE") != std::string::npos, *c.best_row != '\0');
    if (*c.best_row) {
      EXPECT_EQ(results.text[12], c.best_row);
    }
    EXPECT_EQ(results.text[23], c.save_row);
    EXPECT_EQ(shown.game, c.game);

    const std::string replay = sandbox.read("out.pemi2replay");
    ASSERT_FALSE(replay.empty()) << run.err;
    EXPECT_EQ(claim(replay, "game"), std::to_string(shown.game));
    EXPECT_EQ(claim(replay, "score"), shown.score);
    EXPECT_EQ(claim(replay, "round"), shown.round);
    EXPECT_EQ(claim(replay, "end"), std::to_string(shown.end));
  }
}

}  // namespace
