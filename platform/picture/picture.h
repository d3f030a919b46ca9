// The picture: what the monitor shows, composed from the machine, and the text rows as UTF-8.
//
// The displayed graphic page through the analog palette, with the text screen in front of it.
#pragma once

#include <cstdint>
#include <string>

namespace pc98 {

class Machine;
class TextScreen;

inline constexpr int kPictureWidth = 640;
inline constexpr int kPictureHeight = 400;
inline constexpr int kPictureBytes = kPictureWidth * kPictureHeight * 3;

// How a composed picture's pixels lie in memory: three bytes R G B; one 32-bit word
// 0xXXRRGGBB in the machine's own byte order (what a display's texture most often holds, so
// that it takes the picture as it is); or four bytes R G B A (what a web canvas takes). The
// spare byte is 0xFF.
enum class PixelLayout { kRgb24, kXrgb32, kRgba32 };
constexpr int bytes_per_pixel(PixelLayout layout) { return layout == PixelLayout::kRgb24 ? 3 : 4; }
constexpr int picture_bytes(PixelLayout layout) {
  return kPictureWidth * kPictureHeight * bytes_per_pixel(layout);
}

// Fills `rgb` (kPictureBytes, row by row, R G B) with the picture during the refresh that
// follows vertical blank `vblank` (which decides the phase of blinking text and cursor).
void render_picture(const Machine& machine, std::uint64_t vblank, std::uint8_t* rgb);

// Whether blinking text and the cursor are in their off phase after vertical blank `vblank`.
bool blink_phase_off(std::uint64_t vblank);
// render_picture at a given blink phase, in either layout (`out` holds picture_bytes of it).
// Returns whether the picture depends on the phase: whether a blinking character or the
// cursor is on the screen.
bool compose_picture(const Machine& machine, bool blink_off, std::uint8_t* out,
                     PixelLayout layout = PixelLayout::kRgb24);

// One row of the text screen as UTF-8, a full-width character once, trailing blanks removed;
// the second form puts it into `out`, keeping that string's memory.
std::string text_row_utf8(const TextScreen& screen, int row);
void text_row_utf8(const TextScreen& screen, int row, std::string& out);

}  // namespace pc98
