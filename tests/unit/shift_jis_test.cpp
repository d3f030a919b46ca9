/*
 * Checks the conversion of Shift-JIS byte pairs to JIS codes and the sorting of single bytes into
 * lead and trail bytes. The table rows are test parameters, so a test body runs once per row and a
 * failure points to its own row.
 */
#include "machine/shift_jis.h"

#include <gtest/gtest.h>

namespace pc98 {
namespace {

struct SjisCase {
  std::uint8_t s1, s2;
  std::uint16_t jis;
};

class ShiftJisPair : public testing::TestWithParam<SjisCase> {};

TEST_P(ShiftJisPair, ConvertsToJis) {
  EXPECT_EQ(sjis_to_jis(GetParam().s1, GetParam().s2), GetParam().jis);
}

// A lead byte covers two JIS rows: trail bytes up to 9Eh fall in the odd row, those from 9Fh in
// the even one. 88h is the eighth lead byte, so its rows are 2Fh and 30h, and 9Fh gives 3021h.
// Trail 7Fh is skipped, and lead E0h follows on from 9Fh.
INSTANTIATE_TEST_SUITE_P(
    ShiftJisPairs, ShiftJisPair,
    testing::Values(SjisCase{0x82, 0xA0, 0x2422},  // あ
                    SjisCase{0x88, 0x9F, 0x3021},  // 亜: 9Fh starts the even row
                    SjisCase{0x81, 0x40, 0x2121}, SjisCase{0x81, 0x45, 0x2126},
                    SjisCase{0x81, 0x7E, 0x215F}, SjisCase{0x81, 0x80, 0x2160},  // around 7Fh
                    SjisCase{0x81, 0x9E, 0x217E}, SjisCase{0x81, 0xFC, 0x227E},
                    SjisCase{0x82, 0x9F, 0x2421}, SjisCase{0x85, 0x41, 0x2922},
                    SjisCase{0x86, 0x9E, 0x2B7E}, SjisCase{0x87, 0x40, 0x2D21},
                    SjisCase{0x9F, 0xFC, 0x5E7E}, SjisCase{0xE0, 0x40, 0x5F21},
                    SjisCase{0xEA, 0xA4, 0x7426}));

struct ByteClassCase {
  std::uint8_t byte;
  bool lead, trail;
};

class ShiftJisByte : public testing::TestWithParam<ByteClassCase> {};

TEST_P(ShiftJisByte, IsClassifiedAtTheRangeEdges) {
  EXPECT_EQ(is_sjis_lead(GetParam().byte), GetParam().lead);
  EXPECT_EQ(is_sjis_trail(GetParam().byte), GetParam().trail);
}

// Lead bytes are 81h to 9Fh and E0h to FCh, trail bytes 40h to FCh without 7Fh. Many bytes are
// both, so a byte alone does not tell its place in a pair.
INSTANTIATE_TEST_SUITE_P(
    ShiftJisBytes, ShiftJisByte,
    testing::Values(ByteClassCase{0x3F, false, false}, ByteClassCase{0x40, false, true},
                    ByteClassCase{0x7E, false, true}, ByteClassCase{0x7F, false, false},
                    ByteClassCase{0x80, false, true}, ByteClassCase{0x81, true, true},
                    ByteClassCase{0x9F, true, true}, ByteClassCase{0xA0, false, true},
                    ByteClassCase{0xDF, false, true}, ByteClassCase{0xE0, true, true},
                    ByteClassCase{0xFC, true, true}, ByteClassCase{0xFD, false, false}));

// The row is the high byte less 20h: 29h to 2Bh are rows 9 to 11.
TEST(ShiftJisTest, NecHalfWidthRowsAreNineToEleven) {
  EXPECT_FALSE(is_nec_half_width(0x287E));
  EXPECT_TRUE(is_nec_half_width(0x2921));
  EXPECT_TRUE(is_nec_half_width(0x2B7E));
  EXPECT_FALSE(is_nec_half_width(0x2C21));
}

}  // namespace
}  // namespace pc98
