// The bus mouse: two motion counters and the buttons, read by polling.
#pragma once

#include <cstdint>

namespace pc98 {

class Mouse {
 public:
  static constexpr std::uint8_t kLeft = 1;
  static constexpr std::uint8_t kRight = 2;

  struct Reading {
    int dx = 0;  // -128 to 127, right positive
    int dy = 0;  // -128 to 127, down positive
    std::uint8_t buttons = 0;
  };

  void power() { *this = Mouse(); }
  // Motion from the hand on the mouse; it piles up until a read takes it.
  void move(std::int64_t dx, std::int64_t dy);
  void set_buttons(std::uint8_t buttons) { buttons_ = buttons & 3; }
  std::uint8_t buttons() const { return buttons_; }
  // A read reports what the signed 8-bit counters hold and leaves the rest for the next one,
  // so fast motion is delayed, never wrapped.
  Reading read();

 private:
  std::int64_t pending_x_ = 0;
  std::int64_t pending_y_ = 0;
  std::uint8_t buttons_ = 0;
};

}  // namespace pc98
