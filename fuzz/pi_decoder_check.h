// What must hold for any bytes given to the Pi decoder and to the kit's loader, in memory and,
// where the check takes the files, as a file in the current directory read by pi_load and
// pi_load_comment. Shared by the fuzz target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "pi/pi_decoder.h"
#include "scratch_fuzz_target.h"
#include "untraced.h"

namespace fuzz_check {

// Above this the decoder is asked to refuse, and the loader, which takes more, is not run:
// a tiny file can describe an image of millions of pixels. A full screen (640 × 400) fits.
inline constexpr std::size_t kPiPixelLimit = std::size_t{1} << 18;

FUZZ_UNTRACED inline int kit_code(pc98::PiError error) {
  if (error == pc98::PiError::kNone) return PI_OK;
  if (error == pc98::PiError::kTooLarge || error == pc98::PiError::kNoMemory) return PI_NO_MEMORY;
  return PI_INVALID;
}

// Writes the bytes as "qx2.pi"; false when there is no room for the file.
FUZZ_UNTRACED inline bool write_pi_file(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen("qx2.pi", "wb");
  if (!file) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// Empty when everything holds, else what did not.
FUZZ_UNTRACED inline std::string pi_decoder_fault(const std::uint8_t* data, std::size_t size,
                                                  Files files) {
  pc98::PiHeader header;
  const pc98::PiError header_result = pc98::parse_pi_header(data, size, header);
  std::vector<std::uint8_t> indices;
  const pc98::PiError result = pc98::decode_pi(data, size, header, indices, kPiPixelLimit);
  // A header the decoder accepts must also pass on its own, and a decoded picture is complete.
  if (result == pc98::PiError::kNone) {
    if (header_result != pc98::PiError::kNone) return "decoded, but the header alone fails";
    if (indices.size() != std::size_t{header.width} * header.height) return "pixels missing";
    for (std::uint8_t v : indices) {
      if (v >= header.colours()) return "a pixel beyond the colours";
    }
  }
  // Decoding into a buffer that holds something else (here the input) changes nothing. A
  // second decoding of each input would halve the fuzzer's pace: the sample has it.
  if (files == Files::kUse) {
    std::vector<std::uint8_t> reused(data, data + size);
    if (pc98::decode_pi(data, size, header, reused, kPiPixelLimit) != result || reused != indices) {
      return "decoding into a used buffer differs";
    }
  }
  if (header_result == pc98::PiError::kNone &&
      std::size_t{header.width} * header.height > kPiPixelLimit) {
    return {};
  }

  // The loader: the same verdict, the same picture two pixels a byte; from memory, and for
  // the sample from a file too.
  const bool from_file = files == Files::kUse && write_pi_file(data, size);
  const bool usable = header_result == pc98::PiError::kNone && header.planes == 4 &&
                      header.aspect_n == 0 && header.aspect_m == 0;
  const int expected = header_result != pc98::PiError::kNone ? kit_code(header_result)
                       : !usable                             ? PI_INVALID
                                                             : kit_code(result);
  PiInfo info;
  std::uint8_t* pixels = nullptr;
  const int loaded =
      from_file ? pi_load("qx2.pi", &info, &pixels) : pi_load_bytes(data, size, &info, &pixels);
  if (loaded != expected) {
    return "pi_load gave " + std::to_string(loaded) + ", expected " + std::to_string(expected);
  }
  if (loaded != PI_OK) return {};
  std::string failure;
  const std::size_t row_bytes = header.width / 2;
  if (info.width != header.width || info.height != header.height) failure = "size differs";
  if (info.comment_length != header.comment.size()) failure = "comment length differs";
  const std::uint8_t* palette = header.has_palette ? header.palette.data() : &PAL_DEFAULT[0][0];
  if (std::memcmp(info.palette, palette, sizeof info.palette) != 0) failure = "palette differs";
  for (std::size_t y = 0; y < header.height && failure.empty(); ++y) {
    for (std::size_t i = 0; i < row_bytes; ++i) {
      const std::uint8_t* pair = &indices[y * header.width + 2 * i];
      if (pixels[y * row_bytes + i] != (pair[0] << 4 | pair[1])) failure = "a pixel differs";
    }
  }
  const int commented =
      from_file ? pi_load_comment("qx2.pi", &info) : pi_load_comment_bytes(data, size, &info);
  if (commented != PI_OK) failure = "pi_load_comment failed";
  if (info.comment_length != header.comment.size() ||
      (info.comment_length > 0 &&
       std::memcmp(info.comment, header.comment.data(), info.comment_length) != 0)) {
    failure = "comment differs";
  }
  for (unsigned y = 0; y < info.height; ++y) {
    pi_put_row(0, static_cast<int>(y), pixels + y * row_bytes, info.width);
  }
  pi_release(&info, pixels);
  return failure;
}

FUZZ_UNTRACED inline std::string check_pi_decoder(const std::uint8_t* data, std::size_t size) {
  return pi_decoder_fault(data, size, Files::kUse);
}

}  // namespace fuzz_check
