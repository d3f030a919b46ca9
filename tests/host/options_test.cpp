/*
 * Passes argument lists to the option parser and checks either the filled-in options or the
 * message left in the error string. One test gives every option a good value at once, the other
 * gives one bad argument per call.
 */
#include "options.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(Options, ReadsEveryOption) {
  std::string error;
  // A repeated --screenshot adds to a list in the order given. Only the first colon separates
  // vblank from file, so "0:dir/b:c.png" is vblank 0 and path "dir/b:c.png".
  const auto options =
      parse_options({"--headless", "--time=946684800", "--input=in.txt", "--frame-log=-",
                     "--screenshot=10:a.png", "--screenshot=0:dir/b:c.png", "--until=500",
                     "--record=rec.txt", "--scale=3", "--fullscreen"},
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
}

TEST(Options, MalformedOptionsAreRefusedWithTheirName) {
  // An empty value and a missing "=" get the same complaint, while a switch such as --headless
  // refuses a value. Scales 0 and 17 lie just outside the accepted 1 to 16.
  const std::pair<const char*, const char*> cases[] = {
      {"--bogus", "unknown option --bogus"},
      {"game.pi", "unexpected argument 'game.pi'"},
      {"--time=", "option --time needs a value"},
      {"--time=noon", "--time wants whole seconds"},
      {"--until=-1", "--until wants a vblank number"},
      {"--until=1e6", "--until wants a vblank number"},
      {"--screenshot=a.png", "--screenshot wants V:FILE"},
      {"--screenshot=5:", "--screenshot wants V:FILE"},
      {"--screenshot=x:a.png", "--screenshot wants V:FILE"},
      {"--scale=0", "--scale wants a whole number from 1 to 16"},
      {"--scale=17", "--scale wants a whole number from 1 to 16"},
      {"--headless=yes", "option --headless takes no value"},
      {"--input", "option --input needs a value"},
  };
  for (const auto& [arg, message] : cases) {
    std::string error;
    EXPECT_FALSE(parse_options({arg}, error)) << arg;
    // Matches only the start of the error, so the parser may add detail after it.
    EXPECT_EQ(error.rfind(message, 0), 0u) << arg << " gave: " << error;
  }
}

}  // namespace
}  // namespace host
