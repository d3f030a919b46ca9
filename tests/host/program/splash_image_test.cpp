// Our own splash image, as the build makes it and as the game shows it: loaded from the
// directory the game runs in, the picture faded in from white, no text over it or after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pi/pi_decoder.h"
#include "png_image.h"
#include "shift_jis_text.h"
#include "support/headless_run.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes built_splash() {
  std::ifstream in(PEMI2_SPLASH_PI, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The frame log's form of a palette: three hex digits an entry, the top 4 bits of each byte.
std::string logged_palette(const Bytes& palette) {
  std::string s;
  for (std::size_t i = 0; i < 48; ++i) {
    s += "0123456789abcdef"[palette[i] >> 4];
    if (i % 3 == 2 && i != 47) s += ' ';
  }
  return s;
}

int hex_digit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

TEST(SplashImage, IsAFullScreenPc98PictureThatTheLoaderTakes) {
  const Bytes file = built_splash();
  pc98::PiHeader h;
  Bytes indices;
  ASSERT_EQ(pc98::decode_pi(file.data(), file.size(), h, indices), pc98::PiError::kNone)
      << PEMI2_SPLASH_PI;
  EXPECT_EQ(h.width, 640);
  EXPECT_EQ(h.height, 400);
  EXPECT_EQ(h.planes, 4);
  EXPECT_EQ(h.aspect_n, 0);
  EXPECT_EQ(h.aspect_m, 0);
  ASSERT_TRUE(h.has_palette);
  for (std::uint8_t v : h.palette) EXPECT_EQ(v & 0x0F, 0) << "4-bit values in the high nibble";
  // The game prints a comment over the title, where it stays into the first game.
  EXPECT_TRUE(h.comment.empty()) << pemi2_pi::shift_jis_to_visible_utf8(h.comment);
}

TEST(SplashImage, TheGameFadesThePictureInFromWhiteWithNoTextOverIt) {
  const Bytes file = built_splash();
  pc98::PiHeader h;
  Bytes indices;
  ASSERT_EQ(pc98::decode_pi(file.data(), file.size(), h, indices), pc98::PiError::kNone);
  headless::Sandbox sandbox;
  sandbox.write("qx2.pi", std::string(file.begin(), file.end()));
  const std::string shot = (sandbox.dir() / "faded_in.png").string();
  constexpr long long kFadedIn = 104;    // one blank, 17 tones of 6 blanks from 200 to 104
  constexpr long long kFirstGame = 400;  // the splash ends at 336, the game starts
  const headless::Result r =
      sandbox.run({"--time=946684800", "--until=" + std::to_string(kFirstGame),
                   "--screenshot=" + std::to_string(kFadedIn) + ":" + shot});
  ASSERT_EQ(r.ending.why, "until") << r.err;

  // Nothing on the text screen over the title, and the first game's status line alone.
  const long long status_at = r.first_with_text("Score");
  ASSERT_GT(status_at, 200) << "the status line comes after the splash";
  for (long long v = 1; v < status_at; ++v) {
    for (const std::string& row : r.at(v).text) ASSERT_EQ(row, "") << "vblank " << v;
  }
  EXPECT_EQ(r.at(status_at).text[0],
            std::string(24, ' ') + "Score       0     Balls   1    Round   1");

  // White first; every colour then moves only towards the file's, and reaches it.
  std::string expected_white;
  for (int i = 0; i < 16; ++i) expected_white += i ? " fff" : "fff";
  EXPECT_EQ(r.at(1).palette, expected_white);
  const std::string target = logged_palette(h.palette);
  for (long long v = 2; v <= kFadedIn; ++v) {
    const std::string &before = r.at(v - 1).palette, &now = r.at(v).palette;
    for (std::size_t i = 0; i < target.size(); i += (i % 4 == 2) ? 2 : 1) {
      const int t = hex_digit(target[i]);
      ASSERT_LE(std::abs(hex_digit(now[i]) - t), std::abs(hex_digit(before[i]) - t))
          << "vblank " << v;
    }
  }
  EXPECT_NE(r.at(kFadedIn - 1).palette, target);
  EXPECT_EQ(r.at(kFadedIn).palette, target);
  EXPECT_EQ(r.at(200).palette, target);

  // The screen at the end of the fade is the decoded picture through its palette, every pixel.
  const pemi2_pi::IndexedImage screen = pemi2_pi::read_png(shot);
  ASSERT_EQ(screen.width, 640u);
  ASSERT_EQ(screen.height, 400u);
  for (std::size_t y = 0; y < 400; ++y) {
    for (std::size_t x = 0; x < 640; ++x) {
      const std::uint8_t* shown = &screen.palette[3 * screen.indices[y * 640 + x]];
      const std::uint8_t* meant = &h.palette[3 * indices[y * 640 + x]];
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(shown[c], (meant[c] >> 4) * 17) << "at " << x << ", " << y;
      }
    }
  }
}

}  // namespace
