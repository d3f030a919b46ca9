// Pi header: the signature, the comment, the fixed fields, the tagged extension records and
// the palette (or the default one when the file has none).
#include "pi/pi_header.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace pc98 {
namespace {

unsigned be16(const std::uint8_t* p) { return (unsigned{p[0]} << 8) | p[1]; }

// Default palettes for files without one. Pi writers disagree on the intensities; these are
// pilib's: 16 colours at levels 77h/FFh (bit 0 blue, 1 red, 2 green, 3 bright; colour 8 is
// black), 256 colours GGGRRRBB scaled linearly to 0..FFh.
std::vector<std::uint8_t> default_palette(unsigned planes) {
  std::vector<std::uint8_t> pal;
  if (planes == 4) {
    for (unsigned i = 0; i < 16; ++i) {
      const std::uint8_t level = (i & 8) ? 0xFF : 0x77;
      pal.push_back((i & 2) ? level : 0);
      pal.push_back((i & 4) ? level : 0);
      pal.push_back((i & 1) ? level : 0);
    }
  } else {
    auto scale3 = [](unsigned v) { return static_cast<std::uint8_t>((v * 255 + 3) / 7); };
    for (unsigned i = 0; i < 256; ++i) {
      pal.push_back(scale3((i >> 2) & 7));
      pal.push_back(scale3(i >> 5));
      pal.push_back(static_cast<std::uint8_t>((i & 3) * 0x55));
    }
  }
  return pal;
}

// Tagged records: short ones (id 00h-1Fh, 4 bytes) and named ones (4-byte id starting with a
// letter, BE16 count, data). Anything else ends the tagged part; the rest is machine data.
void parse_ext_records(PiHeader& h) {
  const std::vector<std::uint8_t>& ext = h.extension;
  std::size_t at = 0;
  while (ext.size() - at >= 5) {
    PiExtRecord rec;
    const std::uint8_t first = ext[at];
    std::size_t data_at = 0;
    std::size_t data_len = 0;
    if (first <= 0x1F) {
      rec.is_short = true;
      rec.id[0] = first;
      data_at = at + 1;
      data_len = 4;
    } else if ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) {
      if (ext.size() - at < 6) break;
      data_len = be16(&ext[at + 4]);
      data_at = at + 6;
      if (ext.size() - data_at < data_len) break;
      std::copy_n(&ext[at], 4, rec.id.begin());
    } else {
      break;
    }
    rec.data.assign(ext.begin() + static_cast<std::ptrdiff_t>(data_at),
                    ext.begin() + static_cast<std::ptrdiff_t>(data_at + data_len));
    h.ext_records.push_back(std::move(rec));
    at = data_at + data_len;
  }
  h.ext_untagged_offset = at;
}

PiError parse_header_fields(const std::uint8_t* data, std::size_t size, PiHeader& h) {
  h = PiHeader{};
  if (size < 2 || data[0] != 'P' || data[1] != 'i') return PiError::kNotPi;
  const std::uint8_t* end = data + size;
  const std::uint8_t* p = data + 2;

  const auto* eof_mark =
      static_cast<const std::uint8_t*>(std::memchr(p, 0x1A, static_cast<std::size_t>(end - p)));
  if (eof_mark == nullptr) return PiError::kTruncated;
  h.comment.assign(p, eof_mark);
  p = eof_mark + 1;
  const auto* nul =
      static_cast<const std::uint8_t*>(std::memchr(p, 0x00, static_cast<std::size_t>(end - p)));
  if (nul == nullptr) return PiError::kTruncated;
  h.dummy.assign(p, nul);
  p = nul + 1;

  if (end - p < 10) return PiError::kTruncated;
  h.mode = p[0];
  h.aspect_n = p[1];
  h.aspect_m = p[2];
  h.planes = p[3];
  std::memcpy(h.machine.data(), p + 4, 4);
  const std::size_t ext_len = be16(p + 8);
  p += 10;
  if (h.planes != 4 && h.planes != 8) return PiError::kNotPi;
  if (static_cast<std::size_t>(end - p) < ext_len) return PiError::kTruncated;
  h.extension.assign(p, p + ext_len);
  parse_ext_records(h);
  p += ext_len;

  if (end - p < 4) return PiError::kTruncated;
  h.width = static_cast<std::uint16_t>(be16(p));
  h.height = static_cast<std::uint16_t>(be16(p + 2));
  p += 4;
  if (h.width == 0 || h.height == 0) return PiError::kNotPi;

  h.has_palette = (h.mode & 0x80) == 0;
  if (h.has_palette) {
    const std::size_t pal_len = std::size_t{3} << h.planes;
    if (static_cast<std::size_t>(end - p) < pal_len) return PiError::kTruncated;
    h.palette.assign(p, p + pal_len);
    p += pal_len;
  } else {
    h.palette = default_palette(h.planes);
  }
  h.data_offset = static_cast<std::size_t>(p - data);
  return PiError::kNone;
}

}  // namespace

const char* pi_error_name(PiError error) {
  switch (error) {
    case PiError::kNone:
      return "ok";
    case PiError::kNotPi:
      return "not a Pi image";
    case PiError::kTruncated:
      return "truncated";
    case PiError::kCorrupt:
      return "corrupt pixel data";
    case PiError::kTooLarge:
      return "image too large";
    case PiError::kNoMemory:
      return "out of memory";
  }
  return "unknown error";
}

bool pi_game_takes(const PiHeader& header) {
  return header.planes == 4 && header.aspect_n == 0 && header.aspect_m == 0;
}

PiError parse_pi_header(const std::uint8_t* data, std::size_t size, PiHeader& out) {
  try {
    return parse_header_fields(data, size, out);
  } catch (const std::bad_alloc&) {
    return PiError::kNoMemory;
  }
}

}  // namespace pc98
