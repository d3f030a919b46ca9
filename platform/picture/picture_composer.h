// The picture composer: the shown picture kept between refreshes, composed again on change.
//
// The picture is composed again only when something it shows has changed: the shown page's
// contents, which page is shown, the graphics switched on or off, the palette, the text
// screen, or the blink phase while something blinks. The components count their own changes
// (generations), so finding that nothing changed costs a few comparisons.
//
// A screen that draws straight from the composer's memory (no copy of a megabyte a frame)
// holds the picture it was handed: the next composition then goes to a second buffer, so the
// held picture stays as it is until the screen holds a newer one, and the one held before it
// stays until the composition after that.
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
  const std::uint8_t* pixels() const { return buffers_[latest_].data(); }
  PixelLayout layout() const { return layout_; }
  // The picture pixels() gives now is in a screen's hands: compositions leave it alone until
  // hold is called again.
  void hold() { held_ = latest_; }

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
  std::vector<std::uint8_t> buffers_[2];  // the second made only once a picture is held
  int latest_ = 0;
  int held_ = -1;  // none
  Sources last_;
  bool composed_ = false;
  bool blinks_ = false;  // the last picture depends on the blink phase
};

}  // namespace pc98
