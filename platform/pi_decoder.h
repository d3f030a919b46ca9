// Decoder for Pi images (the PC-98 picture format): a pure function over a memory buffer.
// No file I/O, no global state; every read is bounds-checked, so any input is safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc98 {

enum class PiError {
  kNone,
  kNotPi,      // bad signature, planes other than 4/8, width or height 0
  kTruncated,  // the header or the pixel stream ends too early
  kCorrupt,    // impossible codes in the pixel stream
  kTooLarge,   // width x height above the caller's limit
  kNoMemory,   // the pixel buffer could not be allocated
};
const char* pi_error_name(PiError error);

// One record of the tagged extension area.
struct PiExtRecord {
  bool is_short = false;             // 5-byte record: id 00h-1Fh and 4 data bytes
  std::array<std::uint8_t, 4> id{};  // a short record uses id[0] only
  std::vector<std::uint8_t> data;
};

struct PiHeader {
  std::vector<std::uint8_t> comment;  // bytes between the signature and the first 1Ah
  std::vector<std::uint8_t> dummy;    // bytes after the 1Ah up to the first 00h
  std::uint8_t mode = 0;
  std::uint8_t aspect_n = 0;  // vertical part of the pixel shape; 0 or n == m means square
  std::uint8_t aspect_m = 0;  // horizontal part
  std::uint8_t planes = 0;    // 4 (16 colours) or 8 (256 colours)
  std::array<char, 4> machine{};
  std::vector<std::uint8_t> extension;   // the whole extension area, as stored
  std::vector<PiExtRecord> ext_records;  // the tagged records found at its start
  std::size_t ext_untagged_offset = 0;   // where untagged (machine) data begins in `extension`
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool has_palette = false;  // false: mode bit 7 set, `palette` holds the default
  // 3 << planes bytes, R G B per entry, as stored (4-bit values in the high nibble). Without a
  // stored palette: pilib's default, 16 colours at 77h/FFh, 256 colours GGGRRRBB linear 0..FFh.
  std::vector<std::uint8_t> palette;
  std::size_t data_offset = 0;  // first byte of the pixel stream

  unsigned colours() const { return 1u << planes; }
};

// Looks up a short extension record (01h start point, 02h transparent colour, 03h significant
// palette bits, 04h colours used) and returns its 4 data bytes as a big-endian number.
bool pi_find_short_record(const PiHeader& header, std::uint8_t id, std::uint32_t& value);

// Reads the header only. On error, the fields read so far are filled in.
PiError parse_pi_header(const std::uint8_t* data, std::size_t size, PiHeader& out);

// The most pixels a picture may have unless the caller says otherwise, and the most bytes a
// reader of Pi files takes: more than a picture of that many pixels needs, by far.
inline constexpr std::size_t kPiMaxPixels = std::size_t{64} << 20;
inline constexpr std::size_t kPiMaxFileBytes = std::size_t{256} << 20;

// Decodes the whole image into width x height colour indices, row-major. Images wider than
// 2 pixels and the narrow ones alike use the ordinary algorithm. `max_pixels` is checked
// before anything is allocated. `indices` may come in holding anything: its storage is
// reused when large enough, and on an error it is left empty.
PiError decode_pi(const std::uint8_t* data, std::size_t size, PiHeader& header,
                  std::vector<std::uint8_t>& indices, std::size_t max_pixels = kPiMaxPixels);

}  // namespace pc98
