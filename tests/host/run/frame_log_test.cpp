#include "run/frame_log.h"

#include <gtest/gtest.h>

#include "dos/dos_services.h"
#include "kit/kit.h"
#include "machine/machine.h"
#include "support/machine_reset.h"

namespace host {
namespace {

// CRC-32 with the reflected polynomial EDB88320h, a bit at a time.
std::uint32_t reference_crc(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(FrameLog, CrcOfTheStandardCheckString) {
  const std::string check = "123456789";
  EXPECT_EQ(reference_crc(std::vector<std::uint8_t>(check.begin(), check.end())), 0xCBF43926u);
}

TEST(FrameLog, LineDescribesTheDisplayedPage) {
  pc98::reset_machine();
  auto& m = pc98::machine();
  gfx_open();
  // Page 1: a colour-9 box in the corner and one colour-6 pixel; page 0 stays black.
  outp(PORT_DRAW_PAGE, 1);
  gfx_set_colour(0xC0, 9);
  gfx_fill_box(0, 0, 1, 3);
  gfx_set_colour(0xC0, 6);
  gfx_line(639, 399, 639, 399);
  outp(PORT_DISPLAY_PAGE, 1);
  pal_table[2][0] = 0x80;
  pal_table[2][1] = 0x40;
  pal_table[2][2] = 0x1F;
  pal_apply();
  dos_printf("A\xB1\x82\xA0");  // ASCII, half-width katakana, full-width hiragana

  // The planes as the display reads them, built byte by byte.
  std::vector<std::uint8_t> planes(4 * 32000, 0);
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 2; ++column) {
      planes[0 * 32000 + row * 80 + column] = 0xFF;  // blue
      planes[3 * 32000 + row * 80 + column] = 0xFF;  // intensity
    }
  }
  planes[1 * 32000 + 31999] = 0x01;  // red
  planes[2 * 32000 + 31999] = 0x01;  // green

  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", reference_crc(planes));
  FrameLog log;
  const std::string line = log.line(m);
  EXPECT_EQ(line.rfind(std::string("{\"v\":0,\"gfx\":true,\"page\":1,\"crc\":\"") + crc + "\"", 0),
            0u)
      << line;
  EXPECT_NE(
      line.find("\"palette\":\"000 00f 841 f0f 0f0 0ff ff0 fff 777 00a a00 a0a 0a0 0aa aa0 aaa\""),
      std::string::npos)
      << line;
  EXPECT_NE(line.find("\"text\":[\"A\xEF\xBD\xB1\xE3\x81\x82\",\"\","), std::string::npos) << line;
  EXPECT_EQ(line.back(), '\n');

  // The text rows come again only once the characters change.
  m.clock.advance();
  const std::string second = log.line(m);
  EXPECT_EQ(second.find("\"text\""), std::string::npos) << second;
  EXPECT_EQ(second.rfind("{\"v\":1,", 0), 0u);
  dos_printf("\x1b[1;5Hz");
  EXPECT_NE(log.line(m).find("\"text\":[\"A\xEF\xBD\xB1\xE3\x81\x82z\","), std::string::npos);
  gfx_close();
  EXPECT_NE(log.line(m).find("\"gfx\":false"), std::string::npos);
}

TEST(FrameLog, JsonStringsEscapeQuotesBackslashesAndControls) {
  EXPECT_EQ(json_string("a\"b\\c\x01\x7f"), "\"a\\\"b\\\\c\\u0001\\u007f\"");
}

}  // namespace
}  // namespace host
