// The score's arithmetic on this build as the game runs it: long double must be the x87
// extended format, and the processor must round it at 64 bits (a runtime that set the x87 to
// double precision would give other scores). Every case is compared with the software
// model of that format; prints "N passed, N failed" and exits 1 on any difference.
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "extended.h"

static_assert(LDBL_MANT_DIG == 64, "long double is not the x87 extended format here");

int main() {
  int passed = 0, failed = 0;
  auto check = [&](const char* what, double hard, double soft, double a, int b, int c) {
    if (std::memcmp(&hard, &soft, sizeof hard) == 0) {
      ++passed;
      return;
    }
    ++failed;
    std::printf("%s(%.17g, %d, %d): %.17g, the model %.17g\n", what, a, b, c, hard, soft);
  };
  // Scores as games reach them: whole numbers and the tenths and fifths they gather.
  double score = 0.0;
  for (int round_no = 1; round_no <= 60; ++round_no) {
    for (int last_ball = 0; last_ball <= 40; ++last_ball) {
      check("accrued_score", accrued_score(score, last_ball, round_no),
            soft_accrued_score(score, last_ball, round_no), score, last_ball, round_no);
      score = accrued_score(score, last_ball, round_no);
    }
    check("bonus_score", bonus_score(round_no, score), soft_bonus_score(round_no, score), score,
          round_no, 0);
    score = bonus_score(round_no, score);
  }
  // Values where a double-precision rounding differs from the extended one.
  for (double big = 1.0; big < 1e15; big = big * 3.0 + 0.1) {
    check("accrued_score", accrued_score(big, 7, 3), soft_accrued_score(big, 7, 3), big, 7, 3);
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
