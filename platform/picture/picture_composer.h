// The picture composer: the shown picture kept between refreshes, composed again on change.
//
// The picture is composed again only when something it shows has changed: the shown page's
// contents, which page is shown, the graphics switched on or off, the palette, the text
// screen, or the blink phase while something blinks. The components count their own changes
// (generations), so finding that nothing changed costs a few comparisons.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/picture.h"

namespace pc98 {

class Machine;

class PictureComposer {
 public:
  explicit PictureComposer(PixelLayout layout = PixelLayout::kRgb24);

  // Brings the picture up to date for the refresh that follows vertical blank `vblank`.
  // Returns true when it was composed anew, false when the last one still stands.
  bool compose(const Machine& machine, std::uint64_t vblank);
  // The last picture composed (black before the first), row by row in the layout: for
  // kRgb24, kPictureBytes of R G B.
  const std::uint8_t* pixels() const { return pixels_.data(); }
  PixelLayout layout() const { return layout_; }

 private:
  // What the last picture was composed from.
  struct Sources {
    const Machine* machine = nullptr;
    bool graphics_on = false;
    int page = 0;
    std::uint64_t page_generation = 0;
    std::uint64_t palette_generation = 0;
    std::uint64_t text_generation = 0;
    bool blink_off = false;
    bool operator==(const Sources&) const = default;
  };

  PixelLayout layout_;
  std::vector<std::uint8_t> pixels_;
  Sources last_;
  bool composed_ = false;
  bool blinks_ = false;  // the last picture depends on the blink phase
};

}  // namespace pc98
