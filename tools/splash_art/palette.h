// The colours of the port's own art, as the PC-98 shows them: 4 bits a component. A Pi file
// stores each as v << 4; the icons use the same colours at full depth.
#pragma once

#include <cstdint>

namespace splash_art {

enum Colour {
  kSea0,
  kSea1,
  kSea2,
  kSea3,
  kSea4,
  kSea5,
  kYellow,
  kWhite,
  kBlue,
  kRed,
  kMagenta,
  kGreen,
  kCyan,
  kBlack,
  kOrange,
  kPale
};
constexpr std::uint8_t kPalette[16][3] = {{0, 0, 3},   {0, 1, 5},  {0, 2, 7},   {0, 4, 9},
                                          {1, 6, 11},  {3, 9, 13}, {15, 15, 0}, {15, 15, 15},
                                          {2, 4, 15},  {15, 2, 2}, {15, 3, 15}, {2, 14, 2},
                                          {0, 15, 15}, {0, 0, 0},  {15, 9, 0},  {11, 12, 15}};

}  // namespace splash_art
