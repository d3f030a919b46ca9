// The kit's pointer: the bus mouse polled, its counts scaled by 8 / divisor with the
// remainders kept, the position held inside an area.
#include <algorithm>

#include "kit/kit.h"
#include "machine/machine.h"

namespace {

struct PointerState {
  int area_x1 = 0, area_y1 = 0, area_x2 = 639, area_y2 = 399;
  int divisor_x = 8, divisor_y = 8;
  int remainder_x = 0, remainder_y = 0;
};
PointerState pointer;

// Motion in mickeys times 8, divided by the divisor; what the division leaves is kept for
// the next poll so slow motion is never lost.
int scaled(int count, int divisor, int& remainder) {
  const int total = count * 8 + remainder;
  remainder = total % divisor;
  return total / divisor;
}

}  // namespace

int ptr_x = 320;
int ptr_y = 200;
int ptr_buttons = 0;

void ptr_init() {
  pointer = PointerState();
  ptr_x = 320;
  ptr_y = 200;
  ptr_buttons = 0;
}

// Without a handler no mouse interrupt is taken: the position changes only in ptr_poll.
void ptr_open(void (*)(), int) {}
void ptr_close() {}

void ptr_set_area(int x1, int y1, int x2, int y2) {
  pointer.area_x1 = std::min(x1, x2);
  pointer.area_x2 = std::max(x1, x2);
  pointer.area_y1 = std::min(y1, y2);
  pointer.area_y2 = std::max(y1, y2);
}

void ptr_set_speed(int x_divisor, int y_divisor) {
  // A divisor below 1 would divide by zero or turn the motion round; 1 is the fastest.
  pointer.divisor_x = std::max(x_divisor, 1);
  pointer.divisor_y = std::max(y_divisor, 1);
  pointer.remainder_x = pointer.remainder_y = 0;
}

void ptr_set_pos(int x, int y) {
  ptr_x = std::clamp(x, pointer.area_x1, pointer.area_x2);
  ptr_y = std::clamp(y, pointer.area_y1, pointer.area_y2);
}

void ptr_poll() {
  const pc98::Mouse::Reading reading = pc98::machine().poll_mouse();
  // Counts are at most 127 and divisors at least 1, so the sums stay far from overflow.
  const long x =
      static_cast<long>(ptr_x) + scaled(reading.dx, pointer.divisor_x, pointer.remainder_x);
  const long y =
      static_cast<long>(ptr_y) + scaled(reading.dy, pointer.divisor_y, pointer.remainder_y);
  ptr_x = static_cast<int>(std::clamp<long>(x, pointer.area_x1, pointer.area_x2));
  ptr_y = static_cast<int>(std::clamp<long>(y, pointer.area_y1, pointer.area_y2));
  ptr_buttons = reading.buttons;
}
