#include "machine/video_memory.h"

#include <gtest/gtest.h>

#include "support/video_pixel.h"

namespace pc98 {
namespace {

// Plane bytes before the access: blue, red, green, intensity.
constexpr std::uint8_t kBefore[4] = {0xF0, 0x0F, 0xAA, 0x00};

struct WriteCase {
  const char* name;
  std::uint8_t mode;
  std::uint8_t tile[4];
  std::uint8_t written;
  Plane target;  // the plane window written (matters only with the charger off)
  std::uint8_t after[4];
};

const WriteCase kWrites[] = {
    // Off: the byte goes to the addressed plane as it is.
    {"off_blue", 0x00, {0, 0, 0, 0}, 0x3C, kBlue, {0x3C, 0x0F, 0xAA, 0x00}},
    {"off_intensity", 0x00, {0, 0, 0, 0}, 0x81, kIntensity, {0xF0, 0x0F, 0xAA, 0x81}},
    // Read-modify-write: set bits take the tile, clear bits keep the pixel, on every plane.
    {"rmw_colour_5", 0xC0, {0xFF, 0x00, 0xFF, 0x00}, 0x3C, kBlue, {0xFC, 0x03, 0xBE, 0x00}},
    {"rmw_mask_zero", 0xC0, {0xFF, 0xFF, 0xFF, 0xFF}, 0x00, kRed, {0xF0, 0x0F, 0xAA, 0x00}},
    {"rmw_full_colour_0", 0xC0, {0, 0, 0, 0}, 0xFF, kGreen, {0x00, 0x00, 0x00, 0x00}},
    // A disabled plane (mode bit set) is left alone.
    {"rmw_red_disabled", 0xC2, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFF, kBlue, {0xFF, 0x0F, 0xFF, 0xFF}},
    // Tile write: the byte is ignored, each enabled plane takes its tile byte.
    {"tile_write", 0x80, {0x12, 0x34, 0x56, 0x78}, 0x00, kBlue, {0x12, 0x34, 0x56, 0x78}},
    {"tile_write_green_off", 0x84, {0x12, 0x34, 0x56, 0x78}, 0xFF, kBlue, {0x12, 0x34, 0xAA, 0x78}},
};

class ChargerWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(ChargerWrite, AByteWriteReachesThePlanes) {
  const WriteCase& c = GetParam();
  VideoMemory vram;
  vram.set_draw_page(1);
  for (int p = 0; p < 4; ++p) {
    pc98::VideoMemoryProbe::writable_plane(vram, 1, p)[100] = kBefore[p];
    pc98::VideoMemoryProbe::writable_plane(vram, 1, p)[101] = kBefore[p];
  }
  vram.set_grcg_mode(c.mode);
  for (auto t : c.tile) vram.write_grcg_tile(t);
  vram.write8(c.target, 100, c.written);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(vram.plane_data(1, p)[100], c.after[p]) << "plane " << p;
    EXPECT_EQ(vram.plane_data(1, p)[101], kBefore[p]) << "plane " << p << ": the next byte";
    EXPECT_EQ(vram.plane_data(0, p)[100], 0) << "the other page is untouched";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ChargerWrite, testing::ValuesIn(kWrites),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ChargerRead, ModesGivePlainOrCompareBytes) {
  VideoMemory vram;
  for (int p = 0; p < 4; ++p) pc98::VideoMemoryProbe::writable_plane(vram, 0, p)[7] = kBefore[p];
  pc98::VideoMemoryProbe::writable_plane(vram, 0, kBlue)[8] = 0x5A;
  // Off and read-modify-write read the addressed plane as it is.
  EXPECT_EQ(vram.read8(kGreen, 7), 0xAA);
  vram.set_grcg_mode(0xC0);
  EXPECT_EQ(vram.read8(kRed, 7), 0x0F);
  EXPECT_EQ(vram.read8(kBlue, 8), 0x5A);
  // Tile compare: colour 5 (blue and green) matches where blue=1, red=0, green=1, intensity=0.
  vram.set_grcg_mode(0x80);
  for (auto t : {0xFF, 0x00, 0xFF, 0x00}) vram.write_grcg_tile(static_cast<std::uint8_t>(t));
  EXPECT_EQ(vram.read8(kBlue, 7), 0xA0);  // F0 & ~0F & AA & ~00
  // Leaving green out of the compare widens the match.
  vram.set_grcg_mode(0x84);
  for (auto t : {0xFF, 0x00, 0xFF, 0x00}) vram.write_grcg_tile(static_cast<std::uint8_t>(t));
  EXPECT_EQ(vram.read8(kBlue, 7), 0xF0);
}

TEST(ChargerTile, ModeWriteRestartsTheSequence) {
  VideoMemory vram;
  vram.set_grcg_mode(0xC0);
  vram.write_grcg_tile(0x11);
  vram.write_grcg_tile(0x22);
  vram.set_grcg_mode(0xC0);  // restart: the next write is blue again
  for (auto t : {0xA1, 0xB2, 0xC3, 0xD4}) vram.write_grcg_tile(static_cast<std::uint8_t>(t));
  EXPECT_EQ(pc98::VideoMemoryProbe::grcg_tile(vram, kBlue), 0xA1);
  EXPECT_EQ(pc98::VideoMemoryProbe::grcg_tile(vram, kIntensity), 0xD4);
  vram.write_grcg_tile(0xEE);  // a fifth write wraps to blue
  EXPECT_EQ(pc98::VideoMemoryProbe::grcg_tile(vram, kBlue), 0xEE);
}

TEST(VideoMemoryBounds, AccessBeyondTheWindowTouchesNothing) {
  VideoMemory vram;
  vram.set_grcg_mode(0xC0);
  for (int i = 0; i < 4; ++i) vram.write_grcg_tile(0xFF);
  vram.write8(kBlue, VideoMemory::kPlaneWindow, 0xFF);
  vram.write8(kBlue, VideoMemory::kPlaneWindow - 1, 0xFF);  // the window's last byte lands
  EXPECT_EQ(vram.plane_data(0, kBlue)[VideoMemory::kPlaneWindow - 1], 0xFF);
  EXPECT_EQ(vram.read8(kBlue, VideoMemory::kPlaneWindow + 5), 0xFF);
}

TEST(VideoMemoryPixel, ColourIsIntensityGreenRedBlue) {
  VideoMemory vram;
  pc98::VideoMemoryProbe::writable_plane(vram, 1, kBlue)[80] = 0x80;  // x 0, y 1
  pc98::VideoMemoryProbe::writable_plane(vram, 1, kIntensity)[80] = 0x80;
  pc98::VideoMemoryProbe::writable_plane(vram, 1, kGreen)[81] = 0x01;  // x 15, y 1
  EXPECT_EQ(pc98_test::pixel(vram, 1, 0, 1), 9);
  EXPECT_EQ(pc98_test::pixel(vram, 1, 15, 1), 4);
  EXPECT_EQ(pc98_test::pixel(vram, 0, 0, 1), 0);
}

}  // namespace
}  // namespace pc98
