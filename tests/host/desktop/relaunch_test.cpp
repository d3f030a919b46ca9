// The command line a run started anew in the window's place gets: the player's own, but for
// --watch and its value, in either form, so that a game of the player's own watches nothing
// and a replay chosen from the list is the only one watched.
#include "relaunch.h"

#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::string>;

TEST(Relaunch, TheCommandLineLosesOnlyWatchAndItsValue) {
  const struct {
    Words given, kept;
  } cases[] = {
      {{"--watch=a.pemi2replay", "--scale=2"}, {"--scale=2"}},
      {{"--scale", "2", "--watch", "a.pemi2replay", "--data-dir", "d"},
       {"--scale", "2", "--data-dir", "d"}},
      // A next word that is an option is no value of --watch, as the command line reads it.
      {{"--watch", "--fullscreen"}, {"--fullscreen"}},
      {{"--watch"}, {}},
      {{"--watch=one", "--watch", "two", "--time=7"}, {"--time=7"}},
      // Only the option itself: another's value that reads like it stays.
      {{"--name", "--watcher", "--record=--watch=x"},
       {"--name", "--watcher", "--record=--watch=x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::without_watch(c.given), c.kept) << testing::PrintToString(c.given);
  }
}

}  // namespace
