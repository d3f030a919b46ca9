// The replay file's reader: every field checked, a damaged or cut-short file named in one
// line, and the best score file's number taken as the game reads it.
#include "replay/replay_file.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using host::parse_replay;

const std::string kHeader =
    "#replay format 1\n#replay version 0.1.0\n#replay best 3000.000000\n#replay picture none\n"
    "#replay game 2\n#replay score 1234\n#replay round 3\n#replay end 90\n"
    "#replay log-crc 0a1b2c3d\n";
// The last event falls on blank 90, the end the header claims; a replay whose last event is
// elsewhere is refused.
const std::string kBody = "time 17280\n10 1 -2 0\n50 0 0 1\n90 0 0 0\n";

// kHeader with the line that starts with `key` replaced by `line` ("" drops it).
std::string with_field(const std::string& key, const std::string& line) {
  // The space after the key keeps it from matching a longer name. The key must be one that kHeader
  // holds, since the result of the search is used as it is.
  const auto at = kHeader.find("#replay " + key + " ");
  // One past the newline, so the old line goes whole; a replacement then keeps its line number,
  // such as 6 for the score.
  const auto end = kHeader.find('\n', at) + 1;
  return kHeader.substr(0, at) + (line.empty() ? "" : line + "\n") + kHeader.substr(end);
}

TEST(ReplayFile, ReadsWhatItWritesAndPlaysAsAnInputScript) {
  std::string error;
  const auto replay = parse_replay(kHeader + kBody, "r", error);
  ASSERT_TRUE(replay) << error;
  EXPECT_EQ(replay->header.best, "3000.000000");
  EXPECT_FALSE(replay->header.picture);
  EXPECT_EQ(replay->header.claims.game, 2u);
  EXPECT_EQ(replay->header.claims.score, 1234);
  EXPECT_EQ(replay->header.claims.round, 3);
  EXPECT_EQ(replay->header.claims.end, 90u);
  EXPECT_EQ(replay->header.claims.log_crc, 0x0a1b2c3du);
  ASSERT_EQ(replay->script.events.size(), 3u);
  // Writing must give back the same bytes, so the order of fields and the form of numbers, such as
  // the CRC's leading zero, are part of the format.
  EXPECT_EQ(host::format_replay(*replay), kHeader + kBody);
  // The input-script reader passes over the header.
  const auto script = host::parse_input_script(kHeader + kBody, "r", error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->events.size(), 3u);
  EXPECT_EQ(script->time, 17280);
}

// One bad text and the whole message it must give; `what` also becomes the test's name.
struct Damage {
  const char* what;
  std::string text;
  std::string message;
};

class DamagedReplay : public testing::TestWithParam<Damage> {};

// Compares the full message, not a part, so rewording an error in the reader means changing the
// case here too.
TEST_P(DamagedReplay, IsRefusedInOneLine) {
  std::string error;
  EXPECT_FALSE(parse_replay(GetParam().text, "r", error));
  EXPECT_EQ(error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DamagedReplay,
    testing::Values(
        Damage{"empty", "", "r: not a pemi2 replay: it is empty"},
        Damage{"a plain script", kBody,
               "r:1: not a pemi2 replay: it does not start with '#replay format'"},
        Damage{"newer", "#replay format 2\n#replay whatever it is\n" + kBody,
               "r: a replay of format 2, made by a newer pemi2; this one reads format 1"},
        Damage{"format 0", "#replay format 0\n" + kBody, "r:1: format 0 is no replay format"},
        Damage{"format past any number", "#replay format 99999999999999999999\n" + kBody,
               "r:1: format 99999999999999999999 is larger than any replay format; this one "
               "reads format 1"},
        Damage{"format of a hundred digits",
               "#replay format " + std::string(100, '9') + "\n" + kBody,
               "r:1: format " + std::string(24, '9') +
                   "... is larger than any replay format; this one reads format 1"},
        Damage{"cut in the header", kHeader.substr(0, kHeader.find("#replay score") + 10),
               "r:6: expected '#replay KEY VALUE', got '#replay sc'"},
        Damage{"without its claims", kHeader.substr(0, kHeader.find("#replay score")),
               "r: no 'score' field: the replay is damaged or cut short"},
        Damage{"cut at a line", kHeader + "time 17280\n10 1 -2 0\n",
               "r: the input stops before blank 90, where the game ends: the replay is cut short"},
        Damage{"cut in a line", kHeader + "time 17280\n10 1 -2 0\n50 0",
               "r:12: expected 'V DX DY BUTTONS', got 2 fields"},
        Damage{"input past the end", kHeader + kBody + "91 0 0 0\n",
               "r: the input stops before blank 90, where the game ends: the replay is cut short"},
        Damage{"no time", kHeader + "90 0 0 0\n",
               "r: no 'time' line: a replay starts its clock where the run's did"},
        Damage{"twice", kHeader + "#replay score 5\n" + kBody, "r:10: a second 'score' field"},
        Damage{"unknown", kHeader + "#replay colour blue\n" + kBody,
               "r:10: unknown field 'colour'"},
        Damage{"no value", with_field("score", "#replay score") + kBody,
               "r:6: expected '#replay KEY VALUE', got '#replay score'"},
        Damage{"two values", with_field("score", "#replay score 1 2") + kBody,
               "r:6: expected '#replay KEY VALUE', got '#replay score 1 2'"},
        Damage{"score", with_field("score", "#replay score 2147483648") + kBody,
               "r:6: the score is not a score"},
        Damage{"round", with_field("round", "#replay round 6") + kBody,
               "r:7: the round is not a number from 1 to 5"},
        Damage{"game", with_field("game", "#replay game 0") + kBody,
               "r:5: the game is not a number from 1 to 1000000"},
        Damage{"end", with_field("end", "#replay end -1") + kBody,
               "r:8: the end is not a vertical blank"},
        Damage{"end past the longest replay", with_field("end", "#replay end 8388609") + kBody,
               "r:8: the end, blank 8388609, is past the longest replay, 8388608 blanks"},
        Damage{"crc", with_field("log-crc", "#replay log-crc 0A1B2C3D") + kBody,
               "r:9: the log's CRC is not 8 hex digits"},
        Damage{"picture", with_field("picture", "#replay picture qx2.pi") + kBody,
               "r:4: the picture is neither 'none' nor a CRC of 8 hex digits"},
        Damage{"best", with_field("best", "#replay best 3e") + kBody,
               "r:3: the best score is not a number"},
        Damage{"version", with_field("version", "#replay version 1.0\x1b[2J") + kBody,
               "r:2: the version is not a program version"}),
    [](const auto& param_info) {
      // Test names may hold only letters, digits and underscores, and must be unique, so two
      // `what` texts may not differ in punctuation alone.
      std::string name = param_info.param.what;
      // The cast matters because isalnum is undefined for a negative char.
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The raw bytes of a score file, and the text to be written as the replay's best, or "none" where
// no number is read.
struct BestFile {
  std::string bytes;
  std::string number;
};

class BestScoreText : public testing::TestWithParam<BestFile> {};

TEST_P(BestScoreText, IsTheNumberTheGameReads) {
  EXPECT_EQ(host::best_score_text(GetParam().bytes), GetParam().number);
}

// A byte order mark and blanks before the number are skipped, and an exponent without digits is
// dropped, so "1e+" gives "1". The number must start within the first 4096 bytes: after 4095
// spaces it is read, after 4096 it is not. Short numbers keep their spelling, as "7." does, while
// overlong ones are rewritten by value: 1100 zeros and 3500 give "3500". Two thousand nines exceed
// the largest double and give "none", whereas 1e-400 is too small for one and gives "0".
INSTANTIATE_TEST_SUITE_P(
    Files, BestScoreText,
    testing::Values(BestFile{"3000.000000", "3000.000000"}, BestFile{" \r\n-12.5e3x", "-12.5e3"},
                    BestFile{"\xEF\xBB\xBF"
                             "7.",
                             "7."},
                    BestFile{".5", ".5"}, BestFile{"1e", "1"}, BestFile{"1e+", "1"},
                    BestFile{"+.e5", "none"}, BestFile{"", "none"}, BestFile{"best", "none"},
                    BestFile{std::string(4096, ' ') + "5", "none"},
                    BestFile{std::string(4095, ' ') + "5", "5"},
                    BestFile{std::string(2000, '9'), "none"},
                    // Longer than a header takes: the same value, short.
                    BestFile{std::string(1100, '0') + "3500", "3500"},
                    BestFile{std::string("-").append(1100, '0').append("2.5e1"), "-25"},
                    BestFile{"3500." + std::string(1100, '0'), "3500"},
                    BestFile{std::string(1100, '0') + "1e-400", "0"}));

}  // namespace
