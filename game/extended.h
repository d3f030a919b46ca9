// Score arithmetic in the x87 extended format: a 64-bit significand, every operation rounded
// to nearest with ties to even, and only the final result rounded to a double. Where long
// double is that format the hardware does it; elsewhere the software model below does.
// The score's operands are never negative, so the model covers non-negative values only.
#pragma once

#include <cstdint>

// value = significand * 2^exponent; zero when the significand is 0, otherwise its top bit
// is set.
struct Extended {
  std::uint64_t significand = 0;
  int exponent = 0;
};

Extended ext_from_double(double value);  // exact; value >= 0 and finite
Extended ext_from_int(std::uint32_t value);
Extended ext_add(Extended a, Extended b);
Extended ext_divide(Extended a, std::uint32_t divisor);  // divisor > 0
Extended ext_multiply(Extended a, std::uint32_t factor);
double ext_to_double(Extended value);

// score + last_ball / 10.0 + round_no / 5.0, and round_no * 1000.0 + score.
double soft_accrued_score(double score, int last_ball, int round_no);
double soft_bonus_score(int round_no, double score);
double accrued_score(double score, int last_ball, int round_no);
double bonus_score(int round_no, double score);
