#include "extended.h"

#include <cfloat>
#include <cmath>

namespace {

__extension__ typedef unsigned __int128 Wide;

int bit_length(Wide value) {
  int length = 0;
  while (value != 0) {
    value >>= 1;
    ++length;
  }
  return length;
}

// value * 2^exponent rounded to a 64-bit significand, ties to even. Callers that dropped
// bits below the lowest one of `value` have already folded them into its lowest bit
// (a sticky bit), always at least two places below the rounding point.
Extended round_to_extended(Wide value, int exponent) {
  const int length = bit_length(value);
  if (length == 0) return {};
  if (length <= 64) {
    const int shift = 64 - length;
    return {static_cast<std::uint64_t>(value << shift), exponent - shift};
  }
  const int shift = length - 64;
  Wide kept = value >> shift;
  const Wide rest = value & ((Wide{1} << shift) - 1);
  const Wide half = Wide{1} << (shift - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  int exp = exponent + shift;
  if ((kept >> 64) != 0) {  // rounded up to 2^64
    kept >>= 1;
    ++exp;
  }
  return {static_cast<std::uint64_t>(kept), exp};
}

}  // namespace

Extended ext_from_double(double value) {
  if (value == 0.0) return {};
  int exp = 0;
  const double fraction = std::frexp(value, &exp);  // [0.5, 1): 53 bits, exactly scaled
  const auto bits = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  return {bits, exp - 64};
}

Extended ext_from_int(std::uint32_t value) { return round_to_extended(value, 0); }

Extended ext_add(Extended a, Extended b) {
  if (a.significand == 0) return b;
  if (b.significand == 0) return a;
  if (a.exponent < b.exponent) {
    const Extended swap = a;
    a = b;
    b = swap;
  }
  // Both significands moved up 62 places: room for the carry above and for guard bits below.
  constexpr int kRoom = 62;
  const Wide big = Wide{a.significand} << kRoom;
  const long long gap = static_cast<long long>(a.exponent) - b.exponent;
  Wide small = 0;
  if (gap < 64 + kRoom) {
    const Wide moved = Wide{b.significand} << kRoom;
    const int shift = static_cast<int>(gap);
    small = moved >> shift;
    if ((small << shift) != moved) small |= 1;
  } else {
    small = 1;  // far below: only its stickiness counts
  }
  return round_to_extended(big + small, a.exponent - kRoom);
}

Extended ext_divide(Extended a, std::uint32_t divisor) {
  if (a.significand == 0) return {};
  // A 128-bit dividend keeps at least 96 quotient bits, far more than the 64 that stay.
  const Wide dividend = Wide{a.significand} << 64;
  Wide quotient = dividend / divisor;
  if (quotient * divisor != dividend) quotient |= 1;
  return round_to_extended(quotient, a.exponent - 64);
}

Extended ext_multiply(Extended a, std::uint32_t factor) {
  return round_to_extended(Wide{a.significand} * factor, a.exponent);
}

double ext_to_double(Extended value) {
  if (value.significand == 0) return 0.0;
  // To 53 bits, ties to even; the score never comes near the double's subnormal range.
  std::uint64_t kept = value.significand >> 11;
  const std::uint64_t rest = value.significand & 0x7FF;
  if (rest > 0x400 || (rest == 0x400 && (kept & 1) != 0)) ++kept;
  return std::ldexp(static_cast<double>(kept), value.exponent + 11);
}

double soft_accrued_score(double score, int last_ball, int round_no) {
  const Extended q1 = ext_divide(ext_from_int(static_cast<std::uint32_t>(last_ball)), 10);
  const Extended s = ext_add(ext_from_double(score), q1);
  const Extended q2 = ext_divide(ext_from_int(static_cast<std::uint32_t>(round_no)), 5);
  return ext_to_double(ext_add(s, q2));
}

double soft_bonus_score(int round_no, double score) {
  const Extended bonus = ext_multiply(ext_from_int(static_cast<std::uint32_t>(round_no)), 1000);
  return ext_to_double(ext_add(bonus, ext_from_double(score)));
}

#if LDBL_MANT_DIG == 64

double accrued_score(double score, int last_ball, int round_no) {
  const long double q1 = static_cast<long double>(last_ball) / 10.0L;
  const long double s = static_cast<long double>(score) + q1;
  const long double q2 = static_cast<long double>(round_no) / 5.0L;
  return static_cast<double>(s + q2);
}

double bonus_score(int round_no, double score) {
  return static_cast<double>(static_cast<long double>(round_no) * 1000.0L +
                             static_cast<long double>(score));
}

#else

double accrued_score(double score, int last_ball, int round_no) {
  return soft_accrued_score(score, last_ball, round_no);
}

double bonus_score(int round_no, double score) { return soft_bonus_score(round_no, score); }

#endif
