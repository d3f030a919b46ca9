// Whole-program runs through the headless runner: input scripts, a fixed clock, the frame
// log, the files left behind and the text on the terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/headless_run.h"

namespace {

using headless::Result;
using headless::Sandbox;

const std::string kTime = "--time=946684800";
const std::string kDefaultPalette =
    "000 00f f00 f0f 0f0 0ff ff0 fff 777 00a a00 a0a 0a0 0aa aa0 aaa";
const std::string kWhite = "fff fff fff fff fff fff fff fff fff fff fff fff fff fff fff fff";
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string at_column(int column, const std::string& text) {
  return std::string(column, ' ') + text;
}

// The results as the text screen shows them, rows 8 to 16.
void expect_results(const std::vector<std::string>& text, const std::string& high_line) {
  EXPECT_EQ(text[8], at_column(33, "----GAME OVER----"));
  ASSERT_FALSE(text[10].empty());
  EXPECT_EQ(text[10].rfind(at_column(31, "Your Score is "), 0), 0u) << text[10];
  EXPECT_EQ(text[10].back(), '.');
  EXPECT_EQ(text[12], at_column(31, high_line));
  EXPECT_EQ(text[15], at_column(29, "[LEFT Click].... Once more"));
  EXPECT_EQ(text[16], at_column(29, "[RIGHT Click]... Game End"));
}

long long shown_score(const std::vector<std::string>& text) {
  return std::stoll(text[10].substr(31 + 14, 7));
}

// The run that every scripted test builds on: no splash, no score file, no mouse input.
class GameRun : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Sandbox sandbox;
    first_ = new Result(sandbox.run({kTime}));
    first_file_ = new std::string(sandbox.read("PEMI2.DAT"));
    ASSERT_EQ(first_->ending.why, "idle") << first_->err;
    results_v_ = first_->ending.v;
  }
  static void TearDownTestSuite() {
    delete first_;
    delete first_file_;
  }
  static Result* first_;
  static std::string* first_file_;
  static long long results_v_;
};
Result* GameRun::first_ = nullptr;
std::string* GameRun::first_file_ = nullptr;
long long GameRun::results_v_ = 0;

TEST_F(GameRun, FirstRunShowsTheMessageFadesAndCreatesTheScoreFile) {
  const Result& r = *first_;
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(*first_file_, "3000.000000");
  // Power-on: graphics off under the machine's own colours, nothing on the text screen.
  EXPECT_FALSE(r.at(0).gfx);
  EXPECT_EQ(r.at(0).palette, kDefaultPalette);
  for (const auto& row : r.at(0).text) EXPECT_EQ(row, "");
  // The start-up shows white; the fade runs white, to the palette, and back to white.
  EXPECT_TRUE(r.at(1).gfx);
  EXPECT_EQ(r.at(1).palette, kWhite);
  EXPECT_EQ(r.at(1).text[0], "QX2.PI not found.");
  EXPECT_EQ(r.at(7).palette, kWhite);                        // tone 200 for six blanks
  EXPECT_EQ(r.at(50).palette.substr(0, 11), "888 88f f88");  // tone 152
  EXPECT_EQ(r.at(103).palette.substr(0, 3), "111");          // tone 104
  EXPECT_EQ(r.at(104).palette, kDefaultPalette);             // then 130 blanks at 100
  EXPECT_EQ(r.at(240).palette, kDefaultPalette);
  EXPECT_EQ(r.at(241).palette.substr(0, 3), "111");  // tone 106
  EXPECT_EQ(r.at(336).palette, kWhite);
  // The game starts on page 0 with the start disc, then flips pages every frame.
  EXPECT_EQ(r.at(337).palette, kDefaultPalette);
  EXPECT_EQ(r.at(337).page, 0);
  EXPECT_EQ(r.at(338).page, 1);
  EXPECT_EQ(r.at(339).page, 0);
  EXPECT_EQ(r.at(337).text[0], "QX2.PI not found.       Score       0     Balls   1    Round   1");
  // The message stays through the first game, under the status line.
  // The run ends at the wait for a click, with the results left on the terminal.
  const auto last = r.final_text();
  EXPECT_EQ(last[0].rfind("QX2.PI not found.       Score ", 0), 0u);
  expect_results(last, "High Score is    3000.");
}

TEST_F(GameRun, TheStartDiscIsOnTheFirstShownPage) {
  // Page 0 as the first frame shows it: black with the radius-8 yellow disc at (320, 200),
  // which is the red and green planes.
  std::vector<std::uint8_t> planes(4 * 32000, 0);
  for (int dy = -8; dy <= 8; ++dy) {
    for (int dx = -8; dx <= 8; ++dx) {
      if (dx * dx + dy * dy > 68) continue;
      const int x = 320 + dx, y = 200 + dy;
      for (int plane : {1, 2})
        planes[plane * 32000 + y * 80 + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : planes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  char text[9];
  std::snprintf(text, sizeof text, "%08x", ~crc);
  EXPECT_EQ(first_->at(337).crc, text);
}

TEST_F(GameRun, SameScriptAndTimeGiveTheSameLogAndPictures) {
  Sandbox a, b;
  const std::string script = "time 12345\n340 40 -20 0\n345 -100 30 0\n";
  a.write("in.txt", script);
  b.write("in.txt", script);
  const std::vector<std::string> args = {"--input=in.txt", "--screenshot=360:shot.png",
                                         "--until=420"};
  const Result ra = a.run(args), rb = b.run(args);
  EXPECT_EQ(ra.ending.why, "until");
  EXPECT_EQ(ra.ending.v, 420);
  EXPECT_EQ(ra.log_text, rb.log_text);
  const std::string png = a.read("shot.png");
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(png, b.read("shot.png"));
}

TEST_F(GameRun, ARecordedSessionReplaysExactly) {
  Sandbox sandbox;
  sandbox.write("in.txt",
                "340 300 0 0\n341 0 -50 0\n" + std::to_string(results_v_ + 200) + " 0 0 2\n");
  const Result original = sandbox.run({kTime, "--input=in.txt", "--record=rec.txt"});
  const std::string recorded = sandbox.read("rec.txt");
  EXPECT_EQ(recorded.rfind("time 946684800\n", 0), 0u) << recorded;
  sandbox.write("PEMI2.DAT", "3000.000000");
  const Result replay = sandbox.run({"--input=rec.txt"});
  EXPECT_EQ(replay.log_text, original.log_text);
  EXPECT_EQ(replay.ending.why, "exit");

  // A session cut off while the program waits for a click: the recording's last line holds
  // the replay until that same blank.
  sandbox.write("PEMI2.DAT", "3000.000000");
  sandbox.write("in.txt", std::to_string(results_v_ + 40) + " 9 9 0\n" +
                              std::to_string(results_v_ + 200) + " 0 0 0\n");
  const Result waiting = sandbox.run(
      {kTime, "--input=in.txt", "--record=rec.txt", "--until=" + std::to_string(results_v_ + 90)});
  EXPECT_EQ(waiting.ending.why, "until");
  sandbox.write("PEMI2.DAT", "3000.000000");
  const Result waiting_replay = sandbox.run({"--input=rec.txt"});
  EXPECT_EQ(waiting_replay.ending.why, "idle");
  EXPECT_EQ(waiting_replay.ending.v, results_v_ + 90);
  const auto before_end = [](const std::string& log) {
    return log.substr(0, log.rfind("{\"end\""));
  };
  EXPECT_EQ(before_end(waiting_replay.log_text), before_end(waiting.log_text));
}

TEST_F(GameRun, BothButtonsHeldAtTheResultsDoNothing) {
  Sandbox sandbox;
  const long long release = results_v_ + 50, right = results_v_ + 60;
  sandbox.write("in.txt", "0 0 0 3\n" + std::to_string(release) + " 0 0 0\n" +
                              std::to_string(right) + " 0 0 2\n");
  const Result r = sandbox.run({kTime, "--input=in.txt"});
  ASSERT_EQ(r.ending.why, "exit");
  EXPECT_EQ(r.ending.v, right) << "the right button alone ends it";
  // Held buttons change nothing in play: the same game, to the same vblank.
  EXPECT_EQ(r.at(results_v_).crc, first_->at(results_v_).crc);
  // The results show the final frame: the display flipped to the page drawn last.
  const auto& shown = r.at(results_v_ + 1);
  EXPECT_NE(shown.page, r.at(results_v_).page);
  for (long long v = results_v_ + 1; v < right; ++v) {
    EXPECT_EQ(r.at(v).page, shown.page);
    EXPECT_EQ(r.at(v).crc, shown.crc);
    EXPECT_EQ(r.at(v).text, shown.text);
  }
  expect_results(shown.text, "High Score is    3000.");
}

TEST_F(GameRun, LeftButtonHeldIntoTheResultsStartsTheNextGameAtOnce) {
  Sandbox sandbox;
  // A later line keeps the run going past the second poll in a row, which moves the clock.
  sandbox.write("in.txt", "0 0 0 1\n" + std::to_string(results_v_ + 100) + " 0 0 1\n");
  const Result r =
      sandbox.run({kTime, "--input=in.txt", "--until=" + std::to_string(results_v_ + 5)});
  EXPECT_EQ(r.first_with_text("GAME OVER"), -1)
      << "no blank passes between the results and the new game";
  const auto& next = r.at(results_v_ + 1);
  EXPECT_EQ(next.text[0], at_column(24, "Score       0     Balls   1    Round   1"));
  for (int row = 1; row < 25; ++row) EXPECT_EQ(next.text[row], "") << row;
  EXPECT_EQ(next.page, 0) << "the new game starts on page 0";
}

TEST_F(GameRun, LeftClickStartsASecondGameAgainstTheSameBestScore) {
  Sandbox sandbox;
  sandbox.write("in.txt", std::to_string(results_v_ + 5) + " 0 0 1\n" +
                              std::to_string(results_v_ + 6) + " 0 0 0\n");
  const Result r = sandbox.run({kTime, "--input=in.txt"});
  ASSERT_EQ(r.ending.why, "idle");
  expect_results(r.at(results_v_ + 4).text, "High Score is    3000.");
  const auto& cleared = r.at(results_v_ + 6);
  EXPECT_EQ(cleared.text[0].rfind(at_column(24, "Score "), 0), 0u) << "the screen was cleared";
  EXPECT_EQ(r.first_with_text("GAME OVER", results_v_ + 6), -1);
  expect_results(r.final_text(), "High Score is    3000.");
  EXPECT_EQ(sandbox.read("PEMI2.DAT"), "3000.000000");
}

TEST_F(GameRun, RightClickEndsWithTheTitleAndCreditsAndStatusZero) {
  Sandbox sandbox;
  sandbox.write("in.txt", std::to_string(results_v_ + 3) + " 0 0 2\n");
  const Result r = sandbox.run({kTime, "--input=in.txt"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.ending.why, "exit");
  EXPECT_EQ(r.ending.status, 0);
  const auto out = lines_of(r.out);
  ASSERT_EQ(out.size(), 4u) << r.out;
  EXPECT_EQ(out[0], headless::kTitleLine);
  EXPECT_EQ(out[1], "Thanks to playing!");
  EXPECT_FALSE(out[2].empty());
  EXPECT_FALSE(out[3].empty());
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST_F(GameRun, MovingIntoTheBorderEndsTheGame) {
  Sandbox sandbox;
  sandbox.write("in.txt", "340 400 0 0\n");  // three polls' worth to the right
  const Result r = sandbox.run({kTime, "--input=in.txt"});
  ASSERT_EQ(r.ending.why, "idle");
  EXPECT_LE(r.ending.v, 343);
  expect_results(r.final_text(), "High Score is    3000.");
}

TEST_F(GameRun, ANewBestScoreIsSavedAndReadBack) {
  Sandbox sandbox;
  sandbox.write("pemi2.dat", " 0.5\n");  // hand-made, in lower case as from a DOS disk
  const Result r = sandbox.run({kTime});
  const auto last = r.final_text();
  expect_results(last, "You got HIGH SCORE !!");
  // "%lf" rounds to six decimals, so a score just below a whole number is saved as it.
  const std::string saved = sandbox.read("pemi2.dat");
  const double saved_value = std::stod(saved);
  EXPECT_GE(saved_value, static_cast<double>(shown_score(last)));
  EXPECT_LE(saved_value, static_cast<double>(shown_score(last)) + 1.0);
  EXPECT_EQ(saved.substr(saved.size() - 7, 1), ".");
  EXPECT_EQ(saved.find('\n'), std::string::npos);
  EXPECT_FALSE(
      std::filesystem::exists(sandbox.dir() / "PEMI2.DAT") &&
      !std::filesystem::equivalent(sandbox.dir() / "PEMI2.DAT", sandbox.dir() / "pemi2.dat"));

  // The same game again, against the saved best: the rounded figure may lie just above the
  // score itself, and then the same game no longer beats it.
  const Result again = sandbox.run({kTime});
  char expected[32];
  std::snprintf(expected, sizeof expected, "High Score is %7lld.",
                static_cast<long long>(saved_value));
  const auto text = again.final_text();
  EXPECT_TRUE(text[12] == at_column(31, "You got HIGH SCORE !!") ||
              text[12] == at_column(31, expected))
      << text[12];
}

}  // namespace
