// Where the machine's picture goes on the page and how far the disc moves for the hand's
// motion: plain arithmetic, apart from the page so that the tests can call it alone.
'use strict';

// The largest area of `outW` x `outH` device pixels in the shape `shapeW` : `shapeH` (the
// picture's own, 16:10 with square pixels, unless 4:3 is asked for). A whole multiple of the
// picture is drawn pixel for pixel enlarged; any other size is first enlarged by whole pixels
// (to the next whole multiple above it) and then brought to size by one smooth step, which
// softens only the seams between the machine's pixels and never blurs them.
function placePicture(outW, outH, picW, picH, shapeW = picW, shapeH = picH) {
  let w, h;
  if (outW * shapeH <= outH * shapeW) {
    w = outW;
    h = Math.floor(outW * shapeH / shapeW);
  } else {
    h = outH;
    w = Math.floor(outH * shapeW / shapeH);
  }
  if (w <= 0 || h <= 0) return { w: 0, h: 0, prescale: 1, whole: true };
  const whole = w % picW === 0 && h === w / picW * picH;
  const prescale = whole ? w / picW : Math.max(1, Math.ceil(w / picW), Math.ceil(h / picH));
  return { w, h, prescale, whole };
}

// Turns relative motion along one axis, in CSS pixels, into mouse counts: one count for each
// picture pixel, so that the disc moves as far on the screen as the cursor or the finger.
// What falls short of a whole count is carried to the next poll.
class MotionConverter {
  constructor(pictureExtent) {
    this.pictureExtent = pictureExtent;  // 640 across, 400 down
    this.placedDevicePixels = pictureExtent;
    this.ratio = 1;
    this.remainder = 0;  // in 1 / placedDevicePixels of a count
  }

  // The picture's extent on the screen in device pixels, and the device pixel ratio. The
  // carried fraction keeps its worth across a change.
  setGeometry(placedDevicePixels, ratio) {
    if (!(placedDevicePixels > 0) || !(ratio > 0)) return;
    this.remainder = this.remainder * placedDevicePixels / this.placedDevicePixels;
    this.placedDevicePixels = placedDevicePixels;
    this.ratio = ratio;
  }

  counts(cssPixels) {
    this.remainder += cssPixels * this.ratio * this.pictureExtent;
    const whole = Math.floor(this.remainder / this.placedDevicePixels);
    this.remainder -= whole * this.placedDevicePixels;
    return whole;
  }
}

if (typeof module !== 'undefined') module.exports = { placePicture, MotionConverter };
