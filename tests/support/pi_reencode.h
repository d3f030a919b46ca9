// A decoded Pi file's picture and header, ready for our encoder to write again with the same
// header choices (comment, dummy area, palette or none, aspect, saver code, extension): how
// our files are compared with a period encoder's.
#pragma once

#include "pi/pi_decoder.h"
#include "pi_encoder.h"

namespace pi_reencode {

inline pemi2_pi::PiFileOptions options_like(const pc98::PiHeader& h) {
  pemi2_pi::PiFileOptions o;
  o.comment = h.comment;
  o.dummy = h.dummy;
  o.aspect_n = h.aspect_n;
  o.aspect_m = h.aspect_m;
  o.saver = h.machine;
  o.extension = h.extension;
  return o;
}

// Fills everything of `picture` but its indices, which the decoder has already written.
inline void describe_like(const pc98::PiHeader& h, pemi2_pi::PiPicture& picture) {
  picture.width = h.width;
  picture.height = h.height;
  picture.planes = h.planes;
  if (h.has_palette) picture.palette = h.palette;
}

}  // namespace pi_reencode
