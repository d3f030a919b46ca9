/*
 * Draws small scenes through the console, graphics and port calls, renders the machine's state
 * into an RGB buffer and checks single pixels of it. The fixture fills the two graphics pages with
 * different colours, so the colour of a pixel tells which page, or which text dot in front of it,
 * was shown. A test changes the machine first and then calls at(), which renders afresh;
 * rendered() only reads the last picture made.
 */
#include "picture/picture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "dos/dos_services.h"
#include "kit/kit.h"
#include "machine/machine.h"
#include "picture/font.h"
#include "support/machine_reset.h"

namespace pc98 {
namespace {

using Colour = std::array<int, 3>;

class Picture : public testing::Test {
 protected:
  void SetUp() override {
    reset_machine();
    gfx_open();
    con_cursor_hide();
    con_fkeys_hide();
    // Page 0 all colour 4 (green, 0F0 in the default palette); page 1 colour 2 (red).
    gfx_set_colour(0xC0, 4);
    gfx_clear();
    // gfx_clear works on the page chosen here, so the port write must come before the second
    // clear.
    outp(PORT_DRAW_PAGE, 1);
    gfx_set_colour(0xC0, 2);
    gfx_clear();
    // Turns the charger off again, so the tile colour used for clearing does not act on later
    // drawing.
    outp(PORT_GRCG_MODE, 0);
  }
  Colour at(int x, int y, std::uint64_t vblank = 0) {
    render(vblank);
    return rendered(x, y);
  }
  void render(std::uint64_t vblank = 0) {
    rgb_.resize(kPictureBytes);
    render_picture(machine(), vblank, rgb_.data());
  }
  // Reads the buffer as rows of three-byte pixels: (1, 2) starts at (2 * kPictureWidth + 1) * 3. A
  // render must have sized the buffer before.
  Colour rendered(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * kPictureWidth + x) * 3;
    return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
  }
  // A lit and an unlit dot of 'A' in its cell: (dx, dy) pairs.
  static void dots_of_A(int& lit_x, int& lit_y, int& dark_x, int& dark_y) {
    const std::uint8_t* glyph = font::half_glyph('A');
    lit_x = dark_x = -1;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool on = glyph[y] & (0x80 >> x);
        // A coordinate still at -1 means no such dot yet, so the first one in scan order is kept.
        if (on && lit_x < 0) lit_x = x, lit_y = y;
        if (!on && dark_x < 0) dark_x = x, dark_y = y;
      }
    }
    ASSERT_GE(lit_x, 0);
    ASSERT_GE(dark_x, 0);
  }
  std::vector<std::uint8_t> rgb_;
};

TEST_F(Picture, DisplayedPageThroughTheAnalogPalette) {
  EXPECT_EQ(at(100, 100), (Colour{0, 255, 0}));
  outp(PORT_DISPLAY_PAGE, 1);
  EXPECT_EQ(at(100, 100), (Colour{255, 0, 0}));
  pal_table[2][0] = 0x50;  // 4-bit 5 shows as 5 * 17
  pal_apply();
  EXPECT_EQ(at(639, 399), (Colour{85, 0, 0}));
}

TEST_F(Picture, TextLiesInFrontWithUnlitDotsClear) {
  int lx, ly, dx, dy;
  dots_of_A(lx, ly, dx, dy);
  con_locate(10, 3);
  dos_printf("A");
  const int cell_x = 10 * 8, cell_y = 3 * 16;
  EXPECT_EQ(at(cell_x + lx, cell_y + ly), (Colour{255, 255, 255})) << "white by default";
  EXPECT_EQ(at(cell_x + dx, cell_y + dy), (Colour{0, 255, 0})) << "graphics show through";

  struct Case {
    const char* attribute;
    Colour lit, dark;
  };
  const Case cases[] = {
      {"\x1b[31m", {255, 0, 0}, {0, 255, 0}},     // red text
      {"\x1b[34m", {0, 0, 255}, {0, 255, 0}},     // blue text
      {"\x1b[36m", {0, 255, 255}, {0, 255, 0}},   // cyan text
      {"\x1b[7m", {0, 255, 0}, {255, 255, 255}},  // reverse: the cell is filled, strokes clear
      {"\x1b[8m", {0, 255, 0}, {0, 255, 0}},      // secret: nothing shown
  };
  for (const Case& c : cases) {
    con_locate(10, 3);
    // The closing escape resets the attribute, so that no case colours the next.
    dos_printf("%sA\x1b[m", c.attribute);
    EXPECT_EQ(at(cell_x + lx, cell_y + ly), c.lit) << c.attribute + 1;
    EXPECT_EQ(at(cell_x + dx, cell_y + dy), c.dark) << c.attribute + 1;
  }
}

TEST_F(Picture, GraphicsOffIsBlackBehindTheText) {
  int lx, ly, dx, dy;
  dots_of_A(lx, ly, dx, dy);
  dos_printf("A");
  gfx_close();
  // With no con_locate the A stands in the top left cell, so its dot offsets are screen
  // coordinates.
  EXPECT_EQ(at(lx, ly), (Colour{255, 255, 255}));
  EXPECT_EQ(at(dx, dy), (Colour{0, 0, 0}));
  EXPECT_EQ(at(300, 300), (Colour{0, 0, 0}));
}

TEST_F(Picture, CursorBlinksAndTheFunctionKeyLineShowsWhenAsked) {
  con_locate(40, 12);
  const int x = 40 * 8 + 3, y = 12 * 16 + 8;
  EXPECT_EQ(at(x, y), (Colour{0, 255, 0})) << "hidden cursor";
  con_cursor_show();
  EXPECT_EQ(at(x, y, 0), (Colour{255, 255, 255})) << "a block in the blink's on phase";
  EXPECT_EQ(at(x, y, 32), (Colour{0, 255, 0})) << "and gone in its off phase";

  // The labels are reverse video: most of the bottom row's first label is lit.
  auto lit_in_label = [&]() {
    int lit = 0;
    render();
    for (int yy = 384; yy < 400; ++yy) {
      for (int xx = 16; xx < 64; ++xx) lit += rendered(xx, yy) == Colour{255, 255, 255};
    }
    return lit;
  };
  EXPECT_EQ(lit_in_label(), 0);
  con_fkeys_show();
  EXPECT_GT(lit_in_label(), 48 * 16 / 2);
}

}  // namespace
}  // namespace pc98
