// The player's key: made once, from the system's random source, kept readable by the player
// alone beside the settings, the same at every start; a damaged file is told, never replaced.
#include "ranked/player_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/headless_run.h"
#include "support/scratch_directory.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Checks the key's encoding, its creation on disk and its refusal when damaged. The first
// player_key call makes the file and later calls must return the same text; content that is no key
// gives an error and leaves the file as it was. In the last encoding case, the bytes fb ff bf
// split into the 6-bit values 62, 63, 62, 63, hence "-_-_".
TEST(PlayerKey, Base64urlAsTheServerReadsIt) {
  const std::pair<std::string, const char*> cases[] = {
      {"", ""},        {"f", "Zg"},        {"fo", "Zm8"},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"\xfb\xff\xbf", "-_-_"},
  };
  for (const auto& [bytes, want] : cases) {
    EXPECT_EQ(base64url(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), want);
  }
}

TEST(PlayerKey, MadeOnceAndKeptForThePlayerAlone) {
  const ScratchDirectory folder;
  EXPECT_EQ(key_path_beside("/c/pemi2/pemi2.conf"), "/c/pemi2/pemi2.key");
  const std::string path = (folder.path() / "config/pemi2/pemi2.key").string();
  std::string problem;
  const auto made = player_key(path, problem);
  ASSERT_TRUE(made) << problem;
  // 43 characters is what 32 bytes take in base64 without padding: 256 bits at 6 a character,
  // rounded up.
  EXPECT_EQ(made->size(), 43u);
  EXPECT_TRUE(is_player_key(*made));
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask drops the file type bits, leaving read and write for the owner and nothing for
  // others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(player_key(path, problem), made);
  EXPECT_NE(make_player_key(), make_player_key());
}

TEST(PlayerKey, ADamagedKeyIsToldAndKept) {
  const ScratchDirectory folder;
  const std::pair<const char*, const char*> cases[] = {
      {"short", "holds no player key"},
      {"this key has spaces in it and is long enough to pass", "holds no player key"},
  };
  for (const auto& [text, want] : cases) {
    std::ofstream("pemi2.key") << text;
    std::string problem;
    EXPECT_FALSE(player_key("pemi2.key", problem));
    EXPECT_NE(problem.find(want), std::string::npos) << problem;
    // This also binds the wording: a message saying "too short" would fail the first case, whose
    // text is "short".
    EXPECT_EQ(problem.find(text), std::string::npos) << "a key's text is never shown";
    EXPECT_EQ(headless::read_file("pemi2.key"), text);
  }
  fs::create_directory("folder.key");
  std::string problem;
  EXPECT_FALSE(player_key("folder.key", problem));
  EXPECT_NE(problem.find("cannot read the player key"), std::string::npos) << problem;
}

}  // namespace
}  // namespace host
