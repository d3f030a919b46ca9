// The results of a game as the game tells them (game_facts.h), and the recorder's word on a new
// best that decides whether the game's replay becomes the kept best one: the game must say it
// got the high score and saved it, and the best score file must hold this game's score, not a
// better one that another game sharing the file saved meanwhile.
#include "replay/replay_recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "dos/dos_host_hooks.h"
#include "game.h"
#include "game_facts.h"
#include "machine/machine.h"
#include "support/machine_reset.h"
#include "support/scratch_directory.h"

namespace {

bool refuse_save(const char*) { return false; }

TEST(ReplayRecorder, TakesEachGamesResultsFromTheGame) {
  struct Case {
    const char* what;
    double score;
    std::string file;                       // PEMI2.DAT as the game reads it at its start
    std::optional<std::string> at_save;     // another game's, put there before the save
    std::optional<std::string> file_after;  // put there once the results are shown; "": removed
    bool save_fails;
    std::int16_t round, status_round;
    std::int32_t shown;
    bool high_score, saved, new_best;
  };
  const Case cases[] = {
      {"new best, saved", 143.4, "100.000000", {}, {}, false, 2, 2, 143, true, true, true},
      {"new best, a byte-order mark before the old",
       143.4,
       "\xEF\xBB\xBF 100",
       {},
       {},
       false,
       1,
       1,
       143,
       true,
       true,
       true},
      {"equal to the best", 100.0, "100.000000", {}, {}, false, 1, 1, 100, true, true, true},
      {"saved just below the next whole number, rounded up to it",
       143.9999996,
       "100",
       {},
       {},
       false,
       1,
       1,
       143,
       true,
       true,
       true},
      {"another game's better best saved before this one's save",
       143.4,
       "100",
       "200.000000",
       {},
       false,
       1,
       1,
       143,
       true,
       true,
       false},
      {"another game's best within a point above saved since",
       143.4,
       "100",
       {},
       "144.000001",
       false,
       1,
       1,
       143,
       true,
       true,
       false},
      {"the file gone since", 143.4, "100", {}, "", false, 1, 1, 143, true, true, false},
      {"the file holds no number since",
       143.4,
       "100",
       {},
       "garbage",
       false,
       1,
       1,
       143,
       true,
       true,
       false},
      {"the save failed", 143.4, "100.000000", {}, {}, true, 3, 3, 143, true, false, false},
      {"not a best", 99.9, "100.000000", {}, {}, false, 5, 5, 99, false, false, false},
      {"a round begun in the final frame",
       2143.4,
       "9999",
       {},
       {},
       false,
       4,
       3,
       2143,
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDirectory here;
    pc98::reset_machine();
    std::ofstream("PEMI2.DAT", std::ios::binary) << c.file;
    host::ReplayRecorder recorder;
    recorder.begin(0);
    pc98::Machine& machine = pc98::machine();
    EXPECT_FALSE(recorder.observe(machine).has_value());
    load_high_score();
    if (c.at_save) std::ofstream("PEMI2.DAT", std::ios::binary) << *c.at_save;
    score = c.score;
    round_no = c.round;
    status_round = c.status_round;
    if (c.save_fails) dos_set_file_saved_hook(refuse_save);
    show_results();
    dos_set_file_saved_hook(nullptr);
    if (c.file_after && c.file_after->empty()) std::remove("PEMI2.DAT");
    if (c.file_after && !c.file_after->empty())
      std::ofstream("PEMI2.DAT", std::ios::binary) << *c.file_after;

    const GameResults& results = shown_results();
    EXPECT_TRUE(results.on_screen);
    EXPECT_EQ(results.score, c.shown);
    EXPECT_EQ(results.round, c.status_round);
    EXPECT_EQ(results.high_score, c.high_score);
    EXPECT_EQ(results.saved, c.saved);
    machine.clock.advance();
    const auto ended = recorder.observe(machine);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->replay.header.claims.game, 1u);
    EXPECT_EQ(ended->replay.header.claims.score, c.shown);
    EXPECT_EQ(ended->replay.header.claims.round, c.status_round);
    EXPECT_EQ(ended->replay.header.claims.end, 1u);
    EXPECT_EQ(ended->new_best, c.new_best);
    EXPECT_TRUE(recorder.at_results());
    machine.clock.advance();
    EXPECT_FALSE(recorder.observe(machine).has_value()) << "one showing is one game";
    EXPECT_EQ(recorder.games_ended(), 1u);
  }
}

// A game whose results are left before a blank shows them (the left button held from the game
// into the results) has no blank that shows its end: it is no game of the recorder's.
TEST(ReplayRecorder, ResultsLeftBeforeABlankShowsThemEndNoGame) {
  const ScratchDirectory here;
  pc98::reset_machine();
  host::ReplayRecorder recorder;
  recorder.begin(0);
  high_score = 3000.0;
  score = 10.0;
  show_results();
  pc98::machine().mouse.set_buttons(1);
  wait_for_click();
  pc98::machine().clock.advance();
  EXPECT_FALSE(recorder.observe(pc98::machine()).has_value());
  EXPECT_FALSE(recorder.at_results());
  score = 20.0;
  show_results();
  pc98::machine().clock.advance();
  const auto ended = recorder.observe(pc98::machine());
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->replay.header.claims.game, 1u);
  EXPECT_EQ(ended->replay.header.claims.score, 20);
}

// A recorder begun after a game's results were shown (another session of the same process)
// counts only the games that end after it began.
TEST(ReplayRecorder, GamesShownBeforeItBeganAreNotItsOwn) {
  const ScratchDirectory here;
  pc98::reset_machine();
  high_score = 3000.0;
  score = 10.0;
  show_results();
  host::ReplayRecorder recorder;
  recorder.begin(0);
  EXPECT_FALSE(recorder.observe(pc98::machine()).has_value());
  EXPECT_EQ(recorder.games_ended(), 0u);
}

}  // namespace
