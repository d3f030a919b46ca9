#include "display/screen_geometry.h"

#include <algorithm>

#include "machine/video_memory.h"

namespace host {
namespace {

constexpr int kWidth = pc98::VideoMemory::kWidth;
constexpr int kHeight = pc98::VideoMemory::kHeight;

}  // namespace

Placement fit_picture(int output_w, int output_h, int shown_height) {
  Placement place;
  if (output_w <= 0 || output_h <= 0) return place;
  // The widest rectangle of the shape that fits, in whole pixels.
  const long long w = output_w, h = output_h;
  if (w * shown_height <= h * kWidth) {
    place.w = output_w;
    place.h = static_cast<int>(w * shown_height / kWidth);
  } else {
    place.h = output_h;
    place.w = static_cast<int>(h * kWidth / shown_height);
  }
  if (place.w == 0 || place.h == 0) return Placement();
  place.x = (output_w - place.w) / 2;
  place.y = (output_h - place.h) / 2;
  return place;
}

bool whole_multiple(const Placement& place) {
  return place.w > 0 && place.w % kWidth == 0 && place.h == place.w / kWidth * kHeight;
}

int whole_prescale(const Placement& place) {
  if (place.w <= 0 || place.h <= 0) return 1;
  if (whole_multiple(place)) return place.w / kWidth;
  return std::max({1, (place.w + kWidth - 1) / kWidth, (place.h + kHeight - 1) / kHeight});
}

int whole_scale_fitting(int area_w, int area_h, int shown_height) {
  return std::max(1, std::min(area_w / kWidth, area_h / shown_height));
}

void MotionConverter::set_geometry(int window_units, int output_pixels, int placed_pixels) {
  if (window_units <= 0 || output_pixels <= 0 || placed_pixels <= 0) return;  // keep the last
  const std::int64_t numerator = std::int64_t{output_pixels} * picture_extent_;
  const std::int64_t denominator = std::int64_t{window_units} * placed_pixels;
  remainder_ = remainder_ * denominator / denominator_;
  numerator_ = numerator;
  denominator_ = denominator;
}

std::int64_t MotionConverter::counts(std::int64_t window_units) {
  // Window units are a few million a poll at most (the page's are 1/256 CSS pixel) and the
  // numerator some 1e10 (the page's 2^24 units to a CSS pixel): the product stays below 1e17.
  const std::int64_t total = window_units * numerator_ + remainder_;
  remainder_ = total % denominator_;  // truncated toward zero, the sign kept
  return total / denominator_;
}

}  // namespace host
