// The best-score file and the results screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "game.h"
#include "machine/machine.h"
#include "support/machine_reset.h"
#include "support/scratch_directory.h"
#include "support/screen_text.h"

namespace {

namespace fs = std::filesystem;

// Each test in a fresh, empty current directory.
class ScoreFile : public ::testing::Test {
 protected:
  // The game's figures are globals that outlive a test, so each test starts them from zero and
  // draws on page 0 again.
  void SetUp() override {
    pc98::reset_machine();
    score = 0.0;
    high_score = 0.0;
    draw_page = 0;
  }
  static void write_file(const std::string& name, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the whole text is in the file
    // before the game opens it. Binary mode keeps \r and \n as given.
    std::ofstream(name, std::ios::binary) << text;
  }
  // Gives nullopt for a missing file and an empty string for an empty one, so a test can tell the
  // two apart.
  static std::optional<std::string> read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A row of the text screen, and what a row holds with `text` starting at `column`.
  static std::string row(int r) { return row_text(pc98::machine().text, r); }
  static std::string at_column(int column, const std::string& text) {
    return std::string(column, ' ') + text;
  }

 private:
  ScratchDirectory scratch_;
};

// Leading blanks are skipped and the longest number at the front counts: "-12.5e1x" stops at the x
// and gives -12.5 * 10 = -125. Text without a number, a value too large for a double, nan and inf
// all give DEFAULT_HIGH_SCORE.
TEST_F(ScoreFile, ReadsTheNumberAsPercentLf) {
  struct Case {
    const char* content;
    double expected;
  };
  const Case cases[] = {
      {" 1234.5\n", 1234.5},
      {"1234.5", 1234.5},
      {"\t\r\n 1234.5 trailing text", 1234.5},
      {"3000.000000", 3000.0},
      {"-12.5e1x", -125.0},
      {"+.5", 0.5},
      {"7.", 7.0},
      {"1e", 1.0},
      {"2E+3", 2000.0},
      {"0x10", 0.0},                   // decimal only: the x ends the number
      {"99999999999", 99999999999.0},  // beyond what a display value holds
      {"", DEFAULT_HIGH_SCORE},
      {"  \n", DEFAULT_HIGH_SCORE},
      {"garbage", DEFAULT_HIGH_SCORE},
      {".", DEFAULT_HIGH_SCORE},
      {"-", DEFAULT_HIGH_SCORE},
      {"nan", DEFAULT_HIGH_SCORE},
      {"inf", DEFAULT_HIGH_SCORE},
      {"1e999", DEFAULT_HIGH_SCORE},
      {"-1e999", DEFAULT_HIGH_SCORE},
      {"\xEF\xBB\xBF"
       "50000\r\n",
       50000.0},  // a Windows editor's byte-order mark
      {"\xEF\xBB"
       "50000",
       DEFAULT_HIGH_SCORE},  // half of one is no blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.content << '"');
    write_file("PEMI2.DAT", c.content);
    // No case expects -1, so a load that left the global alone would be caught.
    high_score = -1.0;
    load_high_score();
    EXPECT_EQ(high_score, c.expected);
    EXPECT_EQ(read_file("PEMI2.DAT"), std::string(c.content));  // never rewritten by a read
  }
}

// The number must start within the first SCORE_FILE_WINDOW bytes and is then read whole.
TEST_F(ScoreFile, ANumberThatStartsInTheWindowIsReadToItsEnd) {
  // Three bytes of the window are left after the blanks. In "  7" the digit takes the last of
  // them; in "   7" it is the first byte outside, and the default applies.
  const std::string blanks(SCORE_FILE_WINDOW - 3, ' ');
  struct Case {
    std::string content;
    double expected;
  } const cases[] = {
      {blanks + "123456.000000", 123456.0},
      {blanks + "  7", 7.0},
      {blanks + "   7", DEFAULT_HIGH_SCORE},  // starts past the window
      {blanks + "1.5e3", 1500.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.substr(blanks.size()));
    write_file("PEMI2.DAT", c.content);
    load_high_score();
    EXPECT_EQ(high_score, c.expected);
    // The parser given the bytes directly must agree with the load from the file.
    EXPECT_EQ(high_score_from(c.content.data(), c.content.size()), c.expected);
  }
}

TEST_F(ScoreFile, FindsTheFileWhateverItsCase) {
  write_file("pemi2.dat", "4321.25");
  load_high_score();
  EXPECT_EQ(high_score, 4321.25);
  // The load took the lower-case file and made no second one beside it.
  EXPECT_FALSE(read_file("PEMI2.DAT").has_value());
}

TEST_F(ScoreFile, CreatesAMissingFileWithTheDefault) {
  load_high_score();
  EXPECT_EQ(high_score, DEFAULT_HIGH_SCORE);
  EXPECT_EQ(read_file("PEMI2.DAT"), std::string("3000.000000"));
}

class Results : public ScoreFile {
 protected:
  // show_results works on the globals, so they are set here first; it may raise high_score and
  // write the file.
  void show(double game_score, double best) {
    score = game_score;
    high_score = best;
    show_results();
  }
};

// A score equal to the best already counts as a high score and is saved. The comparison uses the
// full doubles, the screen the truncated values: 3000.5 beats 3000.0 although both show 3000.
// Numbers are right-aligned in seven places, and a longer one such as 12345678 widens the line.
TEST_F(Results, ScreenForEachOutcome) {
  struct Case {
    const char* what;
    double score, best;
    const char* line10;
    const char* line12;
    const char* file_after;  // nullptr: no file written
    double best_after;
  };
  const Case cases[] = {
      {"new best", 3500.7, 3000.0, "Your Score is    3500.", "You got HIGH SCORE !!", "3500.700000",
       3500.7},
      {"equal", 3000.0, 3000.0, "Your Score is    3000.", "You got HIGH SCORE !!", "3000.000000",
       3000.0},
      {"lower", 2999.5, 3000.0, "Your Score is    2999.", "High Score is    3000.", nullptr,
       3000.0},
      {"half above, same shown", 3000.5, 3000.0, "Your Score is    3000.", "You got HIGH SCORE !!",
       "3000.500000", 3000.5},
      {"first frame", 0.2, 3000.0, "Your Score is       0.", "High Score is    3000.", nullptr,
       3000.0},
      {"eight digits", 12345678.9, 3000.0, "Your Score is 12345678.", "You got HIGH SCORE !!",
       "12345678.900000", 12345678.9},
      {"hand-made huge best", 5.0, 1e12, "Your Score is       5.", "High Score is 2147483647.",
       nullptr, 1e12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once for the whole table, so the screen and the file of the previous case must go
    // before each show.
    pc98::reset_machine();
    std::remove("PEMI2.DAT");
    show(c.score, c.best);
    EXPECT_EQ(row(8), at_column(33, "----GAME OVER----"));
    EXPECT_EQ(row(10), at_column(31, c.line10));
    EXPECT_EQ(row(12), at_column(31, c.line12));
    EXPECT_EQ(row(15), at_column(29, "[LEFT Click].... Once more"));
    EXPECT_EQ(row(16), at_column(29, "[RIGHT Click]... Game End"));
    EXPECT_EQ(row(23), "");
    const std::optional<std::string> file = read_file("PEMI2.DAT");
    if (c.file_after) {
      EXPECT_EQ(file, std::string(c.file_after));
    } else {
      EXPECT_FALSE(file.has_value());
    }
    EXPECT_EQ(high_score, c.best_after);
  }
}

TEST_F(Results, ShowsThePageOfTheFinalFrame) {
  for (std::int16_t page = 0; page <= 1; ++page) {
    // The page shown must be the one draw_page does not name: 0 puts page 1 on display.
    draw_page = page;
    show(10.0, 3000.0);
    EXPECT_EQ(pc98::machine().video.display_page(), 1 - page);
  }
}

TEST_F(Results, SaveReplacesAnExistingFileWhateverItsCase) {
  write_file("Pemi2.Dat", "3000.000000");
  show(12345.67, 3000.0);
  EXPECT_EQ(read_file("Pemi2.Dat"), std::string("12345.670000"));
  // One entry in the directory: the save reused the existing name and left no other file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

}  // namespace
