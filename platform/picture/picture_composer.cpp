/*
 * Gathers what the picture depends on into one Sources value and composes again only when that
 * differs from the last one, into a buffer that no screen holds.
 */
#include "picture/picture_composer.h"

#include "machine/machine.h"
#include "picture/picture.h"

namespace pc98 {

PictureComposer::PictureComposer(PixelLayout layout) : layout_(layout) {
  buffers_[0].resize(static_cast<std::size_t>(picture_bytes(layout)));
}

bool PictureComposer::compose(const Machine& machine, std::uint64_t vblank) {
  Sources now;
  now.machine = &machine;
  now.graphics_on = machine.graphics_on();
  now.page = machine.video.display_page();
  now.page_generation = machine.video.generation(now.page);
  now.palette_generation = machine.palette.generation();
  now.text_generation = machine.text.generation();
  now.blink_off = blink_phase_off(vblank);
  // The phase matters only to a picture with something blinking in it.
  Sources unchanged_if = now;
  // Taking over the old phase makes it compare equal, so a picture without blinking survives each
  // phase flip.
  if (!blinks_) unchanged_if.blink_off = last_.blink_off;
  if (composed_ && unchanged_if == last_) return false;
  // The indices start apart (0 and -1), so until hold() is called every composition reuses buffer
  // 0.
  if (held_ == latest_) {
    latest_ = 1 - latest_;
    buffers_[latest_].resize(buffers_[held_].size());
  }
  blinks_ = compose_picture(machine, now.blink_off, buffers_[latest_].data(), layout_);
  last_ = now;
  composed_ = true;
  return true;
}

}  // namespace pc98
