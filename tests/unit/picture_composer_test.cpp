// The picture composer: it composes again exactly when something the picture shows has
// changed, and what it keeps is always the picture render_picture makes.
#include "picture/picture_composer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "dos/dos_services.h"
#include "kit/kit.h"
#include "machine/machine.h"
#include "picture/picture.h"
#include "support/machine_reset.h"
#include "support/video_pixel.h"

namespace pc98 {
namespace {

std::vector<std::uint8_t> rendered(std::uint64_t vblank) {
  std::vector<std::uint8_t> rgb(kPictureBytes);
  render_picture(machine(), vblank, rgb.data());
  return rgb;
}

bool same_as_rendered(const PictureComposer& composer, std::uint64_t vblank) {
  const std::vector<std::uint8_t> want = rendered(vblank);
  return std::equal(want.begin(), want.end(), composer.pixels());
}

// Page 0's planes, every byte drawn from `rng`.
void random_planes(Machine& m, std::mt19937& rng) {
  for (int plane = 0; plane < 4; ++plane) {
    std::uint8_t* bytes = pc98::VideoMemoryProbe::writable_plane(m.video, 0, plane);
    for (std::size_t i = 0; i < VideoMemory::kPlaneShown; ++i) {
      bytes[i] = static_cast<std::uint8_t>(rng());
    }
  }
}

// A game's screen: the field on page 0, shown, the status line, the cursor and the
// function-key line hidden; page 1 is drawn on.
class Composer : public testing::Test {
 protected:
  void SetUp() override {
    reset_machine();
    gfx_open();
    con_cursor_hide();
    con_fkeys_hide();
    gfx_set_colour(0xC0, 5);
    gfx_line(0, 0, 639, 0);
    con_locate(24, 0);
    dos_printf("Score %7ld", 12L);
    outp(PORT_DRAW_PAGE, 1);
    ASSERT_TRUE(composer_.compose(machine(), vblank_)) << "the first picture is composed";
    ASSERT_FALSE(composer_.compose(machine(), vblank_));
  }
  // Composes after `change`; expects the answer and, either way, render_picture's picture.
  void expect_compose(bool recomposed, const char* what, std::uint64_t vblank) {
    EXPECT_EQ(composer_.compose(machine(), vblank), recomposed) << what;
    EXPECT_TRUE(same_as_rendered(composer_, vblank)) << what;
  }

  PictureComposer composer_;
  std::uint64_t vblank_ = 0;  // vblanks 0 to 31: the blink's on phase; 32 to 63 off
};

struct Change {
  const char* what;
  std::function<void()> make;
  bool recomposed;
};

TEST_F(Composer, RecomposesExactlyWhenTheShownPictureChanges) {
  const Change changes[] = {
      {"a write to the shown page",
       [] {
         outp(PORT_DRAW_PAGE, 0);
         gfx_circle(300, 200, 8);
         outp(PORT_DRAW_PAGE, 1);
       },
       true},
      {"a write to the hidden page", [] { gfx_circle(300, 200, 8); }, false},
      {"a palette colour",
       [] {
         pal_table[0][2] = 0x30;
         pal_apply();
       },
       true},
      {"the same palette again", [] { pal_apply(); }, false},
      {"a character",
       [] {
         con_locate(24, 0);
         dos_printf("Score %7ld", 13L);
       },
       true},
      {"the same characters again",
       [] {
         con_locate(24, 0);
         dos_printf("Score %7ld", 13L);
       },
       false},
      {"the hidden cursor moving", [] { con_locate(3, 7); }, false},
      {"the cursor shown", [] { con_cursor_show(); }, true},
      {"the shown cursor moving", [] { con_locate(5, 7); }, true},
      {"the cursor hidden", [] { con_cursor_hide(); }, true},
      {"the function-key line", [] { con_fkeys_show(); }, true},
      {"20 lines", [] { con_put_string("\x1b[>3h"); }, true},
      {"a page flip", [] { outp(PORT_DISPLAY_PAGE, 1); }, true},
      {"the graphics off", [] { gfx_close(); }, true},
      {"a power-on", [] { reset_machine(); }, true},
      {"nothing", [] {}, false},
  };
  for (const Change& change : changes) {
    change.make();
    expect_compose(change.recomposed, change.what, vblank_);
  }
}

// A screen draws from the composer's memory: the picture it holds stays as it is while newer
// ones are composed, and the one it held before stays until the composition after it, so
// that the screen can compare the two. Nothing held, the composer keeps one picture.
TEST_F(Composer, AHeldPictureStaysAsItIsWhileTheNextIsComposed) {
  auto palette = [](int red) {
    pal_table[0][0] = static_cast<std::uint8_t>(red * 0x10);
    pal_apply();
  };
  const std::uint8_t* unheld = composer_.pixels();
  palette(1);
  ASSERT_TRUE(composer_.compose(machine(), vblank_));
  EXPECT_EQ(composer_.pixels(), unheld) << "nothing held: composed in place";
  composer_.hold();
  const std::uint8_t* held = composer_.pixels();
  const std::vector<std::uint8_t> held_picture = rendered(vblank_);

  palette(2);
  ASSERT_TRUE(composer_.compose(machine(), vblank_));
  const std::uint8_t* next = composer_.pixels();
  EXPECT_NE(next, held);
  EXPECT_TRUE(same_as_rendered(composer_, vblank_));
  palette(3);  // left out by the screen: composed over the one not held
  ASSERT_TRUE(composer_.compose(machine(), vblank_));
  EXPECT_EQ(composer_.pixels(), next);
  EXPECT_TRUE(same_as_rendered(composer_, vblank_));
  EXPECT_TRUE(std::equal(held_picture.begin(), held_picture.end(), held)) << "the held one";

  composer_.hold();
  const std::vector<std::uint8_t> newer = rendered(vblank_);
  EXPECT_TRUE(std::equal(held_picture.begin(), held_picture.end(), held))
      << "the one held before, until the next composition";
  palette(4);
  ASSERT_TRUE(composer_.compose(machine(), vblank_));
  EXPECT_EQ(composer_.pixels(), held) << "that one is composed over now";
  EXPECT_TRUE(same_as_rendered(composer_, vblank_));
  EXPECT_TRUE(std::equal(newer.begin(), newer.end(), next)) << "the one held now";
}

TEST_F(Composer, TheBlinkPhaseCountsOnlyWhileSomethingBlinks) {
  expect_compose(false, "the off phase with nothing blinking", 40);
  expect_compose(false, "the on phase with nothing blinking", 70);
  con_cursor_show();
  expect_compose(true, "the cursor shown", 70);
  expect_compose(false, "later in the same phase", 80);
  expect_compose(true, "the cursor's off phase", 100);
  expect_compose(true, "and on again", 130);
  con_cursor_hide();
  expect_compose(true, "the cursor hidden", 130);
  con_locate(10, 10);
  dos_printf("\x1b[5mblink\x1b[m");
  expect_compose(true, "blinking text", 140);
  expect_compose(true, "blinking text's off phase", 160);
  con_put_string("\x1b[2J");
  expect_compose(true, "the screen cleared", 160);
  expect_compose(false, "no blinking text left", 200);
}

// Random machines: noise on both pages, a random palette, random text with every attribute,
// and random cursor, function-key line and lines. Composed one after another by one
// composer, each picture must be render_picture's.
TEST(ComposerRandom, PicturesAreRenderPicturesForRandomMachines) {
  reset_machine();
  std::mt19937 rng(20241220);
  PictureComposer composer;
  for (int round = 0; round < 12; ++round) {
    Machine& m = machine();
    if (round % 4 == 0) {
      gfx_open();
    } else if (round % 4 == 3) {
      gfx_close();
    }
    for (int page = 0; page < 2; ++page) {
      for (int plane = 0; plane < 4; ++plane) {
        std::uint8_t* bytes = pc98::VideoMemoryProbe::writable_plane(m.video, page, plane);
        for (std::size_t i = 0; i < VideoMemory::kPlaneShown; ++i) {
          bytes[i] = static_cast<std::uint8_t>(rng());
        }
      }
    }
    outp(PORT_DISPLAY_PAGE, static_cast<std::uint8_t>(rng() & 1));
    for (int i = 0; i < 16; ++i) {
      outp(PORT_PALETTE_INDEX, static_cast<std::uint8_t>(i));
      outp(PORT_PALETTE_GREEN, static_cast<std::uint8_t>(rng()));
      outp(PORT_PALETTE_RED, static_cast<std::uint8_t>(rng()));
      outp(PORT_PALETTE_BLUE, static_cast<std::uint8_t>(rng()));
    }
    for (int cell = 0; cell < 300; ++cell) {
      const int row = static_cast<int>(rng() % 25), column = static_cast<int>(rng() % 80);
      const auto attr = static_cast<std::uint8_t>(rng());
      if (rng() % 4 == 0) {
        m.text.put_wide(row, column, 0x3021 + static_cast<std::uint16_t>(rng() % 40), attr);
      } else {
        m.text.put_half(row, column, static_cast<std::uint16_t>(0x20 + rng() % 0xE0), attr);
      }
    }
    m.text.set_cursor_visible(rng() & 1);
    m.text.set_fkey_line_visible(rng() & 1);
    m.text.set_lines(rng() % 3 == 0 ? 20 : 25);
    m.text.set_cursor(static_cast<int>(rng() % 80), static_cast<int>(rng() % 25));
    const std::uint64_t vblank = rng() % 1000;
    EXPECT_TRUE(composer.compose(m, vblank)) << "round " << round;
    EXPECT_TRUE(same_as_rendered(composer, vblank)) << "round " << round;
  }
}

// The graphics alone against a plain reading of the pixels: each one's colour through the
// palette, each 4-bit value shown as v * 17.
TEST(ComposerRandom, GraphicsArePixelsThroughThePalette) {
  reset_machine();
  gfx_open();
  con_cursor_hide();
  con_fkeys_hide();
  std::mt19937 rng(7);
  Machine& m = machine();
  random_planes(m, rng);
  for (int i = 0; i < 16; ++i) {
    outp(PORT_PALETTE_INDEX, static_cast<std::uint8_t>(i));
    outp(PORT_PALETTE_GREEN, static_cast<std::uint8_t>(rng()));
    outp(PORT_PALETTE_RED, static_cast<std::uint8_t>(rng()));
    outp(PORT_PALETTE_BLUE, static_cast<std::uint8_t>(rng()));
  }
  PictureComposer composer;
  composer.compose(m, 0);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const Rgb4& colour = m.palette.entry(pc98_test::pixel(m.video, 0, x, y));
      const std::uint8_t* got =
          composer.pixels() + (static_cast<std::size_t>(y) * kPictureWidth + x) * 3;
      ASSERT_EQ(got[0], colour.r * 17) << x << "," << y;
      ASSERT_EQ(got[1], colour.g * 17) << x << "," << y;
      ASSERT_EQ(got[2], colour.b * 17) << x << "," << y;
    }
  }
}

// The 32-bit layout holds the very picture the 24-bit one does, word 0xFFRRGGBB per pixel:
// random graphics with text, reverse cells and the cursor in front, and with the graphics off.
TEST(ComposerLayouts, TheFourByteLayoutsAreTheSamePictureAsRgb) {
  for (const bool graphics : {true, false}) {
    reset_machine();
    gfx_open();
    std::mt19937 rng(11);
    Machine& m = machine();
    random_planes(m, rng);
    con_locate(3, 5);
    dos_printf("\x1b[7mReverse\x1b[m and plain");
    m.text.set_cursor(10, 3);
    if (!graphics) gfx_close();
    PictureComposer rgb, words(PixelLayout::kXrgb32), rgba(PixelLayout::kRgba32);
    rgb.compose(m, 0);
    words.compose(m, 0);
    rgba.compose(m, 0);
    for (int i = 0; i < kPictureWidth * kPictureHeight; ++i) {
      const std::uint8_t* want = rgb.pixels() + i * 3;
      std::uint32_t got = 0;
      std::memcpy(&got, words.pixels() + i * 4, 4);
      const std::uint32_t want_word =
          0xFF000000u | std::uint32_t{want[0]} << 16 | std::uint32_t{want[1]} << 8 | want[2];
      ASSERT_EQ(got, want_word) << "pixel " << i << (graphics ? "" : ", graphics off");
      const std::uint8_t want_bytes[4] = {want[0], want[1], want[2], 0xFF};
      ASSERT_EQ(std::memcmp(rgba.pixels() + i * 4, want_bytes, 4), 0)
          << "RGBA pixel " << i << (graphics ? "" : ", graphics off");
    }
  }
}

}  // namespace
}  // namespace pc98
