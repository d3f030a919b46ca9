// The recorder's word on a new best, which decides whether the game's replay becomes the kept
// best one: the results must say so, and the best score file must hold this game's score, not
// a better one that another game sharing the file saved meanwhile.
#include "replay/replay_recorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "machine/machine.h"
#include "support/scratch_directory.h"

namespace {

void put(pc98::Machine& machine, int row, int column, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    machine.text.put_half(row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]),
                          0xE1);
  }
}

TEST(ReplayRecorder, ANewBestIsOneTheScoreFileHolds) {
  struct Case {
    const char* what;
    bool high_score_shown;
    bool cannot_save_shown;
    std::optional<std::string> file;  // PEMI2.DAT after the save; none: missing
    bool new_best;
  };
  const Case cases[] = {
      {"saved, the file holds it", true, false, "143.400000", true},
      {"saved, the file holds it, a byte-order mark first", true, false, "\xEF\xBB\xBF 143.9",
       true},
      {"another game's better best kept", true, false, "200.000000", false},
      {"saved just below the next whole number, rounded up to it", true, false, "144.000000", true},
      {"another game's best within a point above", true, false, "144.000001", false},
      {"the file gone since", true, false, std::nullopt, false},
      {"the file holds no number", true, false, "garbage", false},
      {"the save failed", true, true, "143.400000", false},
      {"no high score", false, false, "143.400000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDirectory here;
    host::ReplayRecorder recorder;
    recorder.begin(0);
    if (c.file) std::ofstream("PEMI2.DAT", std::ios::binary) << *c.file;
    pc98::Machine machine;
    put(machine, 0, 0, "Score     143     Balls  26    Round   1");
    put(machine, 8, 33, "----GAME OVER----");
    put(machine, 10, 31, "Your Score is     143.");
    put(machine, 12, 31,
        c.high_score_shown ? "You got HIGH SCORE !!   " : "High Score is    3000.");
    if (c.cannot_save_shown) put(machine, 23, 30, "Can't save HIGH SCORE !!");
    const auto ended = recorder.observe(machine);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->replay.header.claims.score, 143);
    EXPECT_EQ(ended->new_best, c.new_best);
  }
}

}  // namespace
