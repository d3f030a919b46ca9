/*
 * Checks how command-line arguments turn into a set of options, or into no options and a one-line
 * error. The arguments are passed as a plain list with no program name in front. Accepted lists
 * are compared field by field; refused ones by the start of their message, or by the whole message
 * where a suggested spelling matters. The last test covers the strict whole-number reader by
 * itself, including the choice of whether a sign is allowed. Each test stands alone.
 */
#include "run/options.h"

#include <gtest/gtest.h>

#include "text/whole_number.h"

namespace host {
namespace {

TEST(Options, ReadsEveryOption) {
  std::string error;
  // A screenshot's value splits at its first colon only, so 0:dir/b:c.png means blank 0 and the
  // path dir/b:c.png. Repeating the option adds to the list in the order given, and a lone dash is
  // kept as the frame log's path.
  const auto options = parse_options(
      {"--headless", "--time=946684800", "--input=in.txt", "--frame-log=-", "--screenshot=10:a.png",
       "--screenshot=0:dir/b:c.png", "--until=500", "--record=rec.txt", "--scale=3", "--fullscreen",
       "--data-dir=games/p2", "-h", "--aspect=4:3"},
      error);
  ASSERT_TRUE(options) << error;
  EXPECT_TRUE(options->headless);
  EXPECT_EQ(options->time, 946684800L);
  EXPECT_EQ(options->input_path, "in.txt");
  EXPECT_EQ(options->frame_log_path, "-");
  ASSERT_EQ(options->screenshots.size(), 2u);
  EXPECT_EQ(options->screenshots[1].vblank, 0u);
  EXPECT_EQ(options->screenshots[1].path, "dir/b:c.png");
  EXPECT_EQ(options->until, 500u);
  EXPECT_EQ(options->record_path, "rec.txt");
  EXPECT_EQ(options->scale, 3);
  EXPECT_TRUE(options->fullscreen);
  EXPECT_EQ(options->data_dir, "games/p2");
  EXPECT_TRUE(options->help);
  EXPECT_TRUE(options->four_by_three);
}

TEST(Options, ReadsTheScoreServersOptions) {
  std::string error;
  // The address is kept as typed, with its final slash, and a value given after a space mixes
  // freely with values given after an equals sign.
  const auto ranked = parse_options(
      {"--server=https://scores.example:8642/", "--name", "Ann", "--daily", "--headless"}, error);
  ASSERT_TRUE(ranked) << error;
  EXPECT_EQ(ranked->server, "https://scores.example:8642/");
  EXPECT_EQ(ranked->name, "Ann");
  EXPECT_TRUE(ranked->daily);
  // Asking for the daily run must not set the ranked flag as well, because the two are refused
  // together.
  EXPECT_FALSE(ranked->ranked);
  // A run's name is accepted here because --submit is present; on its own it is an error.
  // Underscores and dashes are allowed in it.
  const auto submit = parse_options({"--submit=a.pemi2replay", "--run=abc_-9"}, error);
  ASSERT_TRUE(submit) << error;
  EXPECT_EQ(submit->submit_path, "a.pemi2replay");
  EXPECT_EQ(submit->run_id, "abc_-9");
}

TEST(Options, AValueMayFollowAfterASpace) {
  std::string error;
  // A value may begin with a single dash, as -5 does here, but an argument such as --headless is
  // not taken as the value of the option before it. The space inside the screenshot's path belongs
  // to the path, since the list is already split into arguments.
  const auto options = parse_options({"--scale", "2", "--input", "in.txt", "--time", "-5",
                                      "--screenshot", "3:a b.png", "--headless", "--aspect=4:3"},
                                     error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->scale, 2);
  EXPECT_EQ(options->input_path, "in.txt");
  EXPECT_EQ(options->time, -5L);
  ASSERT_EQ(options->screenshots.size(), 1u);
  EXPECT_EQ(options->screenshots[0].path, "a b.png");
  EXPECT_TRUE(options->headless);
  EXPECT_TRUE(options->four_by_three);
}

TEST(Options, MalformedOptionsAreRefusedWithTheirName) {
  // Each list breaks one rule. Scales 0 and 17 lie just outside the accepted range of 1 to 16, and
  // 1e6 is refused because only digits count. An option that takes no value does not consume the
  // next argument, so the 2 after --headless is reported as a stray argument. A server address
  // needs its scheme and a host, and may hold no user, query, space or control character.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"game.pi"}, "unexpected argument 'game.pi'"},
      {{"--time="}, "option --time needs a value"},
      {{"--time=noon"}, "--time wants whole seconds"},
      {{"--until=-1"}, "--until wants a vblank number"},
      {{"--until=1e6"}, "--until wants a vblank number"},
      {{"--screenshot=a.png"}, "--screenshot wants V:FILE"},
      {{"--screenshot=5:"}, "--screenshot wants V:FILE"},
      {{"--screenshot=x:a.png"}, "--screenshot wants V:FILE"},
      {{"--scale=0"}, "--scale wants a whole number from 1 to 16"},
      {{"--scale=17"}, "--scale wants a whole number from 1 to 16"},
      {{"--scale", "x"}, "--scale wants a whole number from 1 to 16, not 'x'"},
      {{"--aspect=16:9"}, "--aspect wants 4:3 or square"},
      {{"--aspect"}, "option --aspect needs a value"},
      {{"--headless=yes"}, "option --headless takes no value"},
      {{"--input"}, "option --input needs a value"},
      {{"--input", "--headless"}, "option --input needs a value"},
      {{"--data-dir="}, "option --data-dir needs a value"},
      {{"-h=1"}, "option -h takes no value"},
      {{"--headless", "2"}, "unexpected argument '2'"},
      {{"--server=scores.example"}, "--server wants a URL that starts with http://"},
      {{"--server=http://"}, "--server wants a URL that names a host"},
      {{"--server=http://a b"}, "--server wants a URL without spaces"},
      {{"--server=http://x/?q=1"}, "--server wants a URL without spaces, queries"},
      {{"--server=http://u@x"}, "--server wants a URL that names a host (and no user)"},
      {{"--server=http://x/\x1b[2J"}, "--server wants a URL without spaces"},
      {{"--ranked", "--daily"}, "--ranked and --daily each take a run of their own"},
      {{"--run=x"}, "--run names the run of a replay that --submit sends"},
  };
  for (const auto& [args, message] : cases) {
    std::string error;
    EXPECT_FALSE(parse_options(args, error)) << args.front();
    // Only the start is compared, so a message may go on to quote the value or add a hint.
    EXPECT_EQ(error.rfind(message, 0), 0u) << args.front() << " gave: " << error;
  }
}

TEST(Options, ANearMissSaysWhatItMeant) {
  // A suggestion is made for a small misspelling, for one dash in place of two, or for the
  // beginning of exactly one option. So --hel leads to --help, while --he could also begin
  // --headless and gets none; -v likewise fits both --version and --verify. The name is quoted
  // without its value: --tme=5 is reported as --tme.
  const std::pair<const char*, const char*> cases[] = {
      {"--verison", "unknown option --verison; did you mean --version?"},
      {"-version", "unknown option -version; did you mean --version?"},
      {"version", "unexpected argument 'version' (the game takes none); did you mean --version?"},
      {"-vers", "unknown option -vers; did you mean --version?"},
      {"--verif=r.pemi2replay", "unknown option --verif; did you mean --verify?"},
      {"--hel", "unknown option --hel; did you mean --help?"},
      {"-help", "unknown option -help; did you mean --help?"},
      {"--scael=2", "unknown option --scael; did you mean --scale?"},
      {"--fulscreen", "unknown option --fulscreen; did you mean --fullscreen?"},
      {"--datadir=x", "unknown option --datadir; did you mean --data-dir?"},
      {"--screen-shot=1:a.png", "unknown option --screen-shot; did you mean --screenshot?"},
      {"--tme=5", "unknown option --tme; did you mean --time?"},
      // Too far from any, or the start of two: no guess.
      {"--bogus", "unknown option --bogus"},
      {"--s", "unknown option --s"},
      {"--he", "unknown option --he"},
      {"-v", "unknown option -v"},
      {"-x", "unknown option -x"},
      {"--", "unknown option --"},
      {"game.pi", "unexpected argument 'game.pi' (the game takes none)"},
  };
  for (const auto& [arg, message] : cases) {
    std::string error;
    EXPECT_FALSE(parse_options({arg}, error)) << arg;
    // The whole message is compared, so a suggestion added where none belongs fails the test too.
    EXPECT_EQ(error, message) << arg;
  }
}

// The entire text must be the number: spaces, hexadecimal and exponents are refused, and so is a
// sign with no digits after it. Leading zeros do not change the base, so 007 is 7.
TEST(WholeNumber, DigitsAfterAnAllowedSignAndNothingElse) {
  struct Case {
    const char* text;
    Sign sign;
    std::optional<long long> want;
  };
  // Both ends of long long are covered, and one past the top gives no value instead of a wrapped
  // or clamped one. The lowest value is written as a subtraction because its digits without the
  // minus sign do not fit in a long long literal.
  const Case cases[] = {
      {"0", Sign::kNone, 0},
      {"007", Sign::kNone, 7},
      {"9223372036854775807", Sign::kNone, 9223372036854775807LL},
      {"9223372036854775808", Sign::kNone, std::nullopt},  // beyond long long
      {"-9223372036854775808", Sign::kAllowed, -9223372036854775807LL - 1},
      {"-5", Sign::kAllowed, -5},
      {"+5", Sign::kAllowed, 5},
      {"-5", Sign::kNone, std::nullopt},
      {"+5", Sign::kNone, std::nullopt},
      {"", Sign::kAllowed, std::nullopt},
      {"-", Sign::kAllowed, std::nullopt},
      {"--5", Sign::kAllowed, std::nullopt},
      {" 5", Sign::kAllowed, std::nullopt},
      {"5 ", Sign::kAllowed, std::nullopt},
      {"0x10", Sign::kAllowed, std::nullopt},
      {"1e3", Sign::kAllowed, std::nullopt},
  };
  for (const Case& c : cases) {
    // Comparing optionals keeps a refused text apart from a text that reads as 0.
    EXPECT_EQ(parse_whole_number(c.text, c.sign), c.want)
        << "'" << c.text << "' " << (c.sign == Sign::kAllowed ? "signed" : "unsigned");
  }
}

}  // namespace
}  // namespace host
