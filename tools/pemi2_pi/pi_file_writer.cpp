// A whole Pi file: signature, comment, 1Ah, dummy area, 00h, mode, aspect, planes, saver
// code, extension area, size, palette (unless none), then the pixel stream.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "pi_encoder.h"

namespace pemi2_pi {
namespace {

// Runs before any byte is written, because encode_pi_stream relies on valid arguments and does not
// test them. The lambda throws, so each test can count on those above it.
void check(const PiPicture& p, const PiFileOptions& o) {
  auto fail = [](const std::string& why) { throw std::invalid_argument(why); };
  if (p.planes != 4 && p.planes != 8)
    fail("planes must be 4 or 8, not " + std::to_string(p.planes));
  if (p.width < 1 || p.width > 65535 || p.height < 1 || p.height > 65535) {
    fail("size " + std::to_string(p.width) + " x " + std::to_string(p.height) +
         " is outside 1 to 65535");
  }
  if (p.indices.size() != std::size_t{p.width} * p.height) fail("pixel count does not match size");
  const unsigned colours = 1u << p.planes;
  const auto top = std::max_element(p.indices.begin(), p.indices.end());
  // There is an element to look at: both sides are at least 1 and the index count equals their
  // product.
  if (*top >= colours) {
    fail("colour index " + std::to_string(*top) + " needs more than " + std::to_string(colours) +
         " colours");
  }
  // An empty palette is valid and means none is stored; otherwise 16 colours take 48 bytes and 256
  // take 768.
  if (!p.palette.empty() && p.palette.size() != 3u * colours) {
    fail("a palette of " + std::to_string(colours) + " colours takes " +
         std::to_string(3 * colours) + " bytes");
  }
  if (std::find(o.comment.begin(), o.comment.end(), 0x1A) != o.comment.end()) {
    fail("the comment contains the byte 1Ah, which ends it");
  }
  if (std::find(o.dummy.begin(), o.dummy.end(), 0x00) != o.dummy.end()) {
    fail("the dummy area contains the byte 00h, which ends it");
  }
  if (o.extension.size() > 65535) fail("the extension area is longer than 65535 bytes");
}

// High byte first: 640 is 0280h and goes out as 02h, 80h. Higher bits would be lost, hence the
// 65535 limits in check.
void put16(Bytes& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

Bytes encode_pi_file(const PiPicture& p, const PiFileOptions& o) {
  check(p, o);
  Bytes out;
  // The 32 covers the 18 bytes of fixed fields with room to spare. The pixel stream is not
  // counted, as its length is unknown until it is encoded.
  out.reserve(32 + o.comment.size() + o.dummy.size() + o.extension.size() + p.palette.size());
  out.push_back('P');
  out.push_back('i');
  out.insert(out.end(), o.comment.begin(), o.comment.end());
  // Written even after an empty comment, as is the 00h after the dummy area: these bytes alone
  // mark where the two areas end.
  out.push_back(0x1A);
  out.insert(out.end(), o.dummy.begin(), o.dummy.end());
  out.push_back(0x00);
  out.push_back(p.palette.empty() ? 0x80 : 0x00);  // bit 7: no palette stored
  out.push_back(o.aspect_n);
  out.push_back(o.aspect_m);
  out.push_back(static_cast<std::uint8_t>(p.planes));
  out.insert(out.end(), o.saver.begin(), o.saver.end());
  // The extension area is preceded by its length, so unlike the comment and dummy area it may hold
  // any byte value.
  put16(out, o.extension.size());
  out.insert(out.end(), o.extension.begin(), o.extension.end());
  put16(out, p.width);
  put16(out, p.height);
  out.insert(out.end(), p.palette.begin(), p.palette.end());
  const Bytes stream = encode_pi_stream(p.indices, p.width, p.height, p.planes);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

}  // namespace pemi2_pi
