// The analog palette: 16 entries of 4-bit red, green and blue.
//
// Written through an index port and one port per component.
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
  AnalogPalette() { power(); }
  // The colours the machine starts with: the eight digital colours at full strength, grey, and
  // the seven again at two thirds.
  void power() {
    ++generation_;
    index_ = 0;
    for (int i = 0; i < 16; ++i) {
      const std::uint8_t level = i == 8 ? 7 : i < 8 ? 15 : 10;
      const int bits = i == 8 ? 7 : i & 7;
      entries_[i] = Rgb4{static_cast<std::uint8_t>(bits & 2 ? level : 0),
                         static_cast<std::uint8_t>(bits & 4 ? level : 0),
                         static_cast<std::uint8_t>(bits & 1 ? level : 0)};
    }
  }
  void select(std::uint8_t index) { index_ = index & 15; }
  void write_green(std::uint8_t v) { set(entries_[index_].g, v); }
  void write_red(std::uint8_t v) { set(entries_[index_].r, v); }
  void write_blue(std::uint8_t v) { set(entries_[index_].b, v); }
  const Rgb4& entry(int index) const { return entries_[index & 15]; }
  // Moves on whenever a colour changes (and at power-on); rewriting a colour as it was does
  // not count, so a program that sets the same palette every frame changes nothing.
  std::uint64_t generation() const { return generation_; }

 private:
  void set(std::uint8_t& component, std::uint8_t v) {
    const auto value = static_cast<std::uint8_t>(v & 15);
    if (component == value) return;
    component = value;
    ++generation_;
  }

  std::array<Rgb4, 16> entries_{};
  int index_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace pc98
