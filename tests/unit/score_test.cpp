// Score arithmetic in extended precision, its software model, and the display value.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "extended.h"
#include "game.h"

namespace {

class ScoreFigures : public ::testing::Test {
 protected:
  void SetUp() override {
    score = 0.0;
    last_ball = 0;
    round_no = 1;
  }
};

// Exact figures, which depend on the extended precision of the steps: plain double additions of
// 0.2 would reach 1.0 at the fifth frame, where the game has 0.9999999999999999 and still shows 0.
TEST_F(ScoreFigures, RoundOneWithOneBall) {
  struct Case {
    int frames;
    double score;
    std::int32_t shown;
  };
  const Case cases[] = {
      {1, 0.2, 0},
      {5, 0.9999999999999999, 0},
      {6, 1.2, 1},
      {50, 9.999999999999996, 9},
  };
  int done = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    // The count in done runs on from case to case, so the frame counts in the table must rise.
    for (; done < c.frames; ++done) accrue_score();
    EXPECT_EQ(score, c.score);
    EXPECT_EQ(display_value(score), c.shown);
  }
}

TEST_F(ScoreFigures, GainPerFrameRunsFromBallsAndRound) {
  struct Case {
    std::int16_t last_ball, round_no;
    double gain;
  };
  // The gains fit last_ball / 10 + round_no / 5: for 25 and 5 that is 2.5 + 1.0 = 3.5.
  const Case cases[] = {{0, 1, 0.2}, {25, 5, 3.5}, {10, 3, 1.6}};
  for (const Case& c : cases) {
    score = 0.0;
    last_ball = c.last_ball;
    round_no = c.round_no;
    accrue_score();
    EXPECT_EQ(score, c.gain);
  }
}

TEST_F(ScoreFigures, RoundBonusUsesTheNewRound) {
  // A score as a round-1 game has it at the round advance (frame 2449).
  for (int i = 0; i < 2449; ++i) accrue_score();
  const double before = score;
  // The bonus is 1000 times round_no at the time of the call, so the round has to move on first: 2
  // gives 2000.
  round_no = 2;
  add_round_bonus();
  EXPECT_EQ(score - before, 2000.0);
  round_no = 5;
  score = 0.0;
  add_round_bonus();
  EXPECT_EQ(score, 5000.0);
}

TEST(SoftExtended, FiguresMatchTheGamesOwn) {
  double s = 0.0;
  for (int i = 0; i < 5; ++i) s = soft_accrued_score(s, 0, 1);
  EXPECT_EQ(s, 0.9999999999999999);
  s = soft_accrued_score(s, 0, 1);
  EXPECT_EQ(s, 1.2);
  EXPECT_EQ(soft_bonus_score(2, 1234.5), 3234.5);
}

double random_score(std::mt19937_64& random) {
  // Mostly game-sized scores, some from the whole range of positive doubles.
  switch (random() % 3) {
    case 0:
      return static_cast<double>(random() % 100000000) / 10.0;
    case 1:
      // The shift leaves 53 bits, all of which a double holds, scaled by 2^-60 to 2^19.
      return std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 80) - 60);
    default: {
      double value = 0.0;
      // The mask clears the sign and the lowest exponent bit, so the exponent is never all ones,
      // as infinities and NaNs have it.
      std::uint64_t bits = random() & 0x7FEFFFFFFFFFFFFFu;  // finite, non-negative
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
  }
}

#if LDBL_MANT_DIG == 64

// The value is significand * 2^exponent. A long double with 64 mantissa bits takes a 64-bit
// significand without rounding, so the comparisons below are exact.
long double as_long_double(Extended value) {
  return std::ldexp(static_cast<long double>(value.significand), value.exponent);
}

// The seed is fixed, so each run draws the same operands and a failure can be repeated.
TEST(SoftExtended, PrimitivesAgreeWithTheHardware) {
  std::mt19937_64 random(20240601);
  for (int i = 0; i < 200000; ++i) {
    const double a = random_score(random), b = random_score(random);
    const auto n = static_cast<std::uint32_t>(random() >> (random() % 64));
    const std::uint32_t d = (i % 2 == 0) ? 10u : 5u;
    ASSERT_EQ(as_long_double(ext_from_double(a)), static_cast<long double>(a));
    ASSERT_EQ(as_long_double(ext_add(ext_from_double(a), ext_from_double(b))),
              static_cast<long double>(a) + static_cast<long double>(b))
        << a << " + " << b;
    const Extended quotient = ext_divide(ext_from_int(n), d);
    ASSERT_EQ(as_long_double(quotient), static_cast<long double>(n) / d) << n << " / " << d;
    const Extended sum = ext_add(quotient, ext_from_double(a));
    ASSERT_EQ(as_long_double(sum), static_cast<long double>(n) / d + static_cast<long double>(a));
    // The sum was already rounded to extended precision; this checks the second rounding, to a
    // double.
    ASSERT_EQ(ext_to_double(sum), static_cast<double>(as_long_double(sum)));
    ASSERT_EQ(as_long_double(ext_multiply(ext_from_int(n), 1000)),
              static_cast<long double>(n) * 1000.0L);
  }
}

TEST(SoftExtended, ScoreStepsAgreeWithTheHardware) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    const double s = random_score(random);
    const int balls = static_cast<int>(random() % 26);
    const int round = static_cast<int>(random() % 5) + 1;
    ASSERT_EQ(soft_accrued_score(s, balls, round), accrued_score(s, balls, round)) << s;
    ASSERT_EQ(soft_bonus_score(round, s), bonus_score(round, s)) << s;
  }
  // A whole game's course, frame by frame.
  double hard = 0.0, soft = 0.0;
  // Each step takes the previous result, so one wrong rounding would carry on. Balls rise by one
  // every 70 frames and wrap after 25, rounds every 2449 frames and wrap after 5: frame 2449 has 8
  // balls in round 2.
  for (int frame = 0; frame < 20000; ++frame) {
    hard = accrued_score(hard, frame / 70 % 26, frame / 2449 % 5 + 1);
    soft = soft_accrued_score(soft, frame / 70 % 26, frame / 2449 % 5 + 1);
    ASSERT_EQ(soft, hard) << frame;
  }
}

#endif

// Converting an out-of-range double or a NaN to an integer is undefined in C++, so the limits need
// a check before the cast. 2147483647.9 still truncates to INT32_MAX; 2147483648.0 is already out
// of range and saturates.
TEST(DisplayValue, TruncatesTowardZeroAndSaturates) {
  struct Case {
    double value;
    std::int32_t shown;
  };
  const Case cases[] = {
      {0.9999999999999999, 0},
      {1.2, 1},
      {-1.5, -1},
      {2147483647.9, INT32_MAX},
      {2147483648.0, INT32_MAX},
      {1e300, INT32_MAX},
      {INFINITY, INT32_MAX},
      {-2147483648.9, INT32_MIN},
      {-2147483649.0, INT32_MIN},
      {-INFINITY, INT32_MIN},
      {NAN, 0},
      {12345678.9, 12345678},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(display_value(c.value), c.shown);
  }
}

}  // namespace
