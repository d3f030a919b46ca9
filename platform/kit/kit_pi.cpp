// The kit's Pi loader: 16-colour images with square pixels, unpacked into rows of two
// pixels a byte (left pixel in the high nibble) and drawn 8 pixels at a time.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dos/dos_services.h"
#include "kit/kit.h"
#include "machine/machine.h"
#include "pi/pi_decoder.h"

namespace {

// More than any screen of the machine could show, by far; larger images are refused
// before anything is allocated for them.
constexpr std::size_t kMaxPixels = pc98::kPiMaxPixels;
constexpr std::size_t kMaxFileBytes = pc98::kPiMaxFileBytes;

// Reads the whole file, bounded, as every file is read; returns a kit result code.
int read_file(const char* name, std::string& bytes) {
  // A null name gets the same result as a file that can't be opened.
  if (!name) return PI_CANNOT_OPEN;
  // The string grows to the size of the file, so running out of memory here becomes a result code,
  // not an exception that reaches the caller.
  try {
    if (dos_read_file(name, kMaxFileBytes, DosRead::kWhole, bytes)) return PI_OK;
  } catch (const std::bad_alloc&) {
    return PI_NO_MEMORY;
  }
  // A file over kMaxFileBytes gets the same code as an image that is too large, so callers see a
  // single "too big" result.
  if (errno == EFBIG) return PI_NO_MEMORY;
  return errno == EIO ? PI_INVALID : PI_CANNOT_OPEN;
}

// Folds the decoder's errors into the kit's few codes: size and memory failures share
// PI_NO_MEMORY, and errors not named here count as PI_INVALID.
int result_code(pc98::PiError error) {
  switch (error) {
    case pc98::PiError::kNone:
      return PI_OK;
    case pc98::PiError::kTooLarge:
    case pc98::PiError::kNoMemory:
      return PI_NO_MEMORY;
    default:
      return PI_INVALID;
  }
}

// The file's header, if the loader takes it: 16 colours with aspect 0:0 only.
int usable_header(const std::uint8_t* file, std::size_t size, pc98::PiHeader& header) {
  if (const auto error = pc98::parse_pi_header(file, size, header); error != pc98::PiError::kNone) {
    return result_code(error);
  }
  // A header can parse without error and still be refused here, which also gives PI_INVALID.
  return pc98::pi_game_takes(header) ? PI_OK : PI_INVALID;
}

}  // namespace

int pi_load(const char* name, PiInfo* info, std::uint8_t** pixels) {
  std::string file;
  if (const int result = read_file(name, file); result != PI_OK) return result;
  return pi_load_bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), info,
                       pixels);
}

// Writes to info and pixels only once decoding and allocation have succeeded, so a failed load
// leaves both as they were. On success the caller owns the new[] array in *pixels and hands it to
// pi_release.
int pi_load_bytes(const std::uint8_t* file, std::size_t size, PiInfo* info, std::uint8_t** pixels) {
  pc98::PiHeader header;
  if (const int result = usable_header(file, size, header); result != PI_OK) return result;
  std::vector<std::uint8_t> indices;
  if (const auto error = pc98::decode_pi(file, size, header, indices, kMaxPixels);
      error != pc98::PiError::kNone) {
    return result_code(error);
  }

  const std::size_t width = header.width, height = header.height;
  // A width of 5 gives rows of 2 bytes, while the source rows below still advance by the full 5
  // indices.
  const std::size_t row_bytes = width / 2;  // an odd width drops its last pixel
  auto* packed = new (std::nothrow) std::uint8_t[row_bytes * height];
  if (!packed) return PI_NO_MEMORY;
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* source = indices.data() + y * width;
    std::uint8_t* target = packed + y * row_bytes;
    for (std::size_t i = 0; i < row_bytes; ++i) {
      // Left pixel 3 and right pixel 10 become 0x3A.
      target[i] = static_cast<std::uint8_t>(source[2 * i] << 4 | source[2 * i + 1]);
    }
  }
  // Only the comment's length is reported here; pi_load_comment fetches the text. An earlier
  // comment is not freed by this assignment.
  info->comment = nullptr;
  info->comment_length = static_cast<std::uint32_t>(header.comment.size());
  info->width = header.width;
  info->height = header.height;
  // Without a palette in the file, whatever info->palette held before stays.
  if (header.has_palette) std::memcpy(info->palette, header.palette.data(), sizeof info->palette);
  *pixels = packed;
  return PI_OK;
}

int pi_load_comment(const char* name, PiInfo* info) {
  std::string file;
  if (const int result = read_file(name, file); result != PI_OK) return result;
  return pi_load_comment_bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(),
                               info);
}

int pi_load_comment_bytes(const std::uint8_t* file, std::size_t size, PiInfo* info) {
  pc98::PiHeader header;
  if (const int result = usable_header(file, size, header); result != PI_OK) return result;
  // The old comment is freed first, so info->comment must be null or a new[] array on entry, never
  // uninitialised.
  delete[] info->comment;
  info->comment = nullptr;
  info->comment_length = static_cast<std::uint32_t>(header.comment.size());
  if (header.comment.empty()) return PI_OK;
  info->comment = new (std::nothrow) std::uint8_t[header.comment.size()];
  if (!info->comment) return PI_NO_MEMORY;
  std::memcpy(info->comment, header.comment.data(), header.comment.size());
  return PI_OK;
}

void pi_put_row(int x, int y, const std::uint8_t* row, int width) {
  if (!row || y < 0 || y >= pc98::VideoMemory::kHeight) return;
  auto& video = pc98::machine().video;
  const int first_column = x >> 3;
  // Whole groups only: a width of 20 draws 16 pixels. x is likewise rounded down to a multiple of
  // 8, so 13 starts at column 1.
  for (int group = 0; group < width / 8; ++group) {
    const int column = first_column + group;
    // Skips the group instead of ending the loop, because with a negative x later groups can still
    // be on the screen.
    if (column < 0 || column >= pc98::VideoMemory::kRowBytes) continue;
    std::uint8_t planes[4] = {};
    for (int i = 0; i < 8; ++i) {
      const std::uint8_t pair = row[group * 4 + i / 2];
      const int colour = i % 2 == 0 ? pair >> 4 : pair & 0x0F;
      for (int p = 0; p < 4; ++p) {
        // Turns the colour's bits into plane bits, leftmost pixel in bit 7: colour 5 at i = 0 sets
        // 0x80 in planes 0 and 2.
        if (colour & (1 << p)) planes[p] = static_cast<std::uint8_t>(planes[p] | (0x80 >> i));
      }
    }
    const auto offset = static_cast<std::size_t>(y * pc98::VideoMemory::kRowBytes + column);
    for (int p = 0; p < 4; ++p) video.write8(static_cast<pc98::Plane>(p), offset, planes[p]);
  }
}

// Either pointer may be null. The caller's own copy of pixels still holds the old address
// afterwards and must not be used.
void pi_release(PiInfo* info, std::uint8_t* pixels) {
  delete[] pixels;
  if (info) {
    delete[] info->comment;
    info->comment = nullptr;
  }
}
