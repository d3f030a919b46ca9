// The analog palette: 16 entries of 4-bit red, green and blue, written through an index
// port and one port per component.
#pragma once

#include <array>
#include <cstdint>

namespace pc98 {

struct Rgb4 {
  std::uint8_t r = 0, g = 0, b = 0;  // 0 to 15 each
  bool operator==(const Rgb4&) const = default;
};

class AnalogPalette {
 public:
  void power() { *this = AnalogPalette(); }
  void select(std::uint8_t index) { index_ = index & 15; }
  void write_green(std::uint8_t v) { entries_[index_].g = v & 15; }
  void write_red(std::uint8_t v) { entries_[index_].r = v & 15; }
  void write_blue(std::uint8_t v) { entries_[index_].b = v & 15; }
  const Rgb4& entry(int index) const { return entries_[index & 15]; }

 private:
  std::array<Rgb4, 16> entries_{};
  int index_ = 0;
};

}  // namespace pc98
