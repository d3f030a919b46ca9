// The Pi header: its fields, the extension records, the error codes, the header reader.
//
// Pi is the PC-98 picture format. The error codes are shared with the decoder; the reader of
// the header alone, pi_error_name and pi_game_takes are defined in pi_header.cpp.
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

// Whether the game's loader takes a picture of this header: 16 colours, aspect 0:0 only
// (what the kit's pi_load checks, and what pemi2-pi info reports).
bool pi_game_takes(const PiHeader& header);

// Reads the header only. On error, the fields read so far are filled in.
PiError parse_pi_header(const std::uint8_t* data, std::size_t size, PiHeader& out);

}  // namespace pc98
