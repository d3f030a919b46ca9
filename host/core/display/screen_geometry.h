// Where the 640 x 400 picture goes on a screen (the window's output, the page's room) and how
// far the disc moves for the hand's motion: pure arithmetic, the same for every front end.
#pragma once

#include <cstdint>

namespace host {

// The shape the 640 x 400 picture is shown in: its height for 640 across, 400 with square
// pixels, 480 as on a 4:3 monitor (each pixel 1.2 times as tall as wide).
inline constexpr int kSquareHeight = 400, kFourByThreeHeight = 480;

// The picture's place in the output, in output (device) pixels: the largest rectangle of the
// shape that fits, letter-boxed.
struct Placement {
  int x = 0, y = 0, w = 0, h = 0;  // w == 0: nothing fits (a window shrunk to nothing)
};

Placement fit_picture(int output_w, int output_h, int shown_height = kSquareHeight);

// Whether the place is the picture enlarged by a whole number, pixel for pixel.
bool whole_multiple(const Placement& place);
// What a front end that smooths (the page) enlarges the picture by in whole pixels before
// its one smooth step to the place's size: the place's own multiple when it is whole, else
// the next whole multiple above it, so that only the seams between pixels are softened.
int whole_prescale(const Placement& place);

// The largest whole multiple of 640 x `shown_height` that fits this area, at least 1.
int whole_scale_fitting(int area_w, int area_h, int shown_height = kSquareHeight);

// Turns relative motion along one axis, in window units (desktop or CSS pixels), into mouse
// counts: one count for each picture pixel (the kit's speed as the game sets it), so that the
// disc crosses the screen as far as the cursor or the finger would. What the motion leaves
// short of a whole count is carried to the next poll, exactly, truncated toward zero.
class MotionConverter {
 public:
  explicit MotionConverter(int picture_extent) : picture_extent_(picture_extent) {}
  // The window's extent in its own units, the renderer's output and the picture's place
  // there, both in output pixels; any two that keep the ratio of the first two will do. The
  // carried fraction keeps its worth across a change.
  void set_geometry(int window_units, int output_pixels, int placed_pixels);
  std::int64_t counts(std::int64_t window_units);

 private:
  int picture_extent_;          // 640 across, 400 down
  std::int64_t numerator_ = 1;  // counts = units * numerator / denominator
  std::int64_t denominator_ = 1;
  std::int64_t remainder_ = 0;  // in 1 / denominator of a count
};

}  // namespace host
