// A replay's link text: the same replay again, and short enough that a five-round game's
// link, deflated and in base64url, stays under 32 KB.
#include "replay/replay_link.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/headless_run.h"

namespace {

namespace fs = std::filesystem;

// What the page puts in the link: zlib's deflate format (CompressionStream "deflate"), at its
// default level, as base64url without padding.
std::string link_fragment(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string packed(size, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                     reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size())),
            Z_OK);
  packed.resize(size);
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : packed) {
    bits = bits << 8 | static_cast<unsigned char>(c);
    held += 8;
    while (held >= 6) out += kDigits[(bits >> (held -= 6)) & 63];
  }
  if (held) out += kDigits[(bits << (6 - held)) & 63];
  return out;
}

TEST(ReplayLink, AFiveRoundGameComesBackWholeFromALinkUnder32KB) {
  headless::Sandbox sandbox;
  sandbox.write("five.txt", headless::read_file(fs::path(PEMI2_SOURCE_DIR) / "tests" / "data" /
                                                "replays" / "five_rounds.txt"));
  const auto made = sandbox.run({"--input=five.txt", "--make-replay=five.pemi2replay"});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  const std::string file = sandbox.read("five.pemi2replay");
  std::string error;
  const auto replay = host::parse_replay(file, "five", error);
  ASSERT_TRUE(replay) << error;
  const std::string link = host::replay_link_text(*replay);
  EXPECT_LT(link_fragment(link).size(), 32u * 1024)
      << "the file itself: " << link_fragment(file).size();
  const auto back = host::replay_from_link_text(link, "link", error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, file);
}

// tests/data/replays/random_1.link is the core's link text of the replay that random_1.txt
// makes, which the page's suite opens as a link made here: it must be what the core makes
// now. PEMI2_WRITE_LINK_FIXTURE=1 writes it anew (after a change to the game or the format).
TEST(ReplayLink, TheCommittedLinkIsTheCoresOwn) {
  const fs::path replays = fs::path(PEMI2_SOURCE_DIR) / "tests" / "data" / "replays";
  headless::Sandbox sandbox;
  sandbox.write("run.txt", headless::read_file(replays / "random_1.txt"));
  const auto made = sandbox.run({"--input=run.txt", "--make-replay=run.pemi2replay"});
  ASSERT_EQ(made.exit_status, 0) << made.err;
  std::string error;
  const auto replay = host::parse_replay(sandbox.read("run.pemi2replay"), "run", error);
  ASSERT_TRUE(replay) << error;
  const std::string link = host::replay_link_text(*replay);
  const char* write = std::getenv("PEMI2_WRITE_LINK_FIXTURE");
  if (write && std::string(write) == "1") {
    std::ofstream(replays / "random_1.link", std::ios::binary) << link;
  }
  EXPECT_EQ(headless::read_file(replays / "random_1.link"), link)
      << "the core's link text changed: PEMI2_WRITE_LINK_FIXTURE=1 writes it anew";
}

TEST(ReplayLink, ADamagedLinkIsOneLine) {
  const std::string header =
      "#replay format 1\n#replay version 0.1.0\n#replay best none\n#replay picture none\n"
      "#replay game 1\n#replay score 2\n#replay round 1\n#replay end 30\n"
      "#replay log-crc 00000000\ntime 0\n";
  const std::pair<std::string, std::string> cases[] = {
      {header + "+10 1 1 0\n+x 0 0 0\n", "link:12: expected '+D DX DY BUTTONS'"},
      {header + "+10 1 1 0\n+-5 0 0 0\n", "link:12: expected '+D DX DY BUTTONS'"},
      {header + "+10 1 1 0\n+5\n", "link:12: expected '+D DX DY BUTTONS'"},
      {header + "+10 1 1 0\n+5 0 0 0\n",
       "link: the input stops before blank 30, where the game ends: the replay is cut short"},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(host::replay_from_link_text(text, "link", error));
    EXPECT_EQ(error, message);
  }
  std::string error;
  EXPECT_TRUE(host::replay_from_link_text(header + "+10 1 1 0\n+20 0 0 0\n", "link", error))
      << error;
}

}  // namespace
