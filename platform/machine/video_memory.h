// The two graphic pages and the graphic charger (GRCG) in front of them.
//
// A page is four bit planes (blue, red, green, intensity: bits 0 to 3 of a pixel's colour);
// a plane row is 80 bytes with bit 7 the leftmost pixel. The CPU sees each plane as a 32 KiB
// window of which the first 32,000 bytes are shown. With the charger on, a write to any plane
// window reaches every enabled plane at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc98 {

enum Plane : int { kBlue = 0, kRed = 1, kGreen = 2, kIntensity = 3 };

class VideoMemory {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 400;
  static constexpr int kRowBytes = 80;
  static constexpr std::size_t kPlaneShown = 32000;
  static constexpr std::size_t kPlaneWindow = 0x8000;
  static constexpr int kPages = 2;
  static constexpr int kPlanes = 4;

  // GRCG mode bits: 80h on, 40h read-modify-write (else tile write), 0Fh planes left alone.
  static constexpr std::uint8_t kGrcgOn = 0x80;
  static constexpr std::uint8_t kGrcgRmw = 0x40;

  VideoMemory() { power(); }
  void power();

  // Ports.
  void set_display_page(std::uint8_t value) { display_page_ = value & 1; }
  void set_draw_page(std::uint8_t value) { draw_page_ = value & 1; }
  void set_grcg_mode(std::uint8_t value);
  void write_grcg_tile(std::uint8_t value);
  int display_page() const { return display_page_; }
  std::uint8_t grcg_mode() const { return grcg_mode_; }

  // CPU access to the drawing page. `offset` is the byte within a plane window; an offset
  // beyond the window touches nothing and reads as FFh, the open bus.
  void write8(Plane plane, std::size_t offset, std::uint8_t value);
  std::uint8_t read8(Plane plane, std::size_t offset) const;
  // Runs of byte writes, each the same as its write8s one after the other, done a machine
  // word at a time:
  // `count` bytes of `value` from `offset` on, as a string store does;
  void fill(Plane plane, std::size_t offset, std::size_t count, std::uint8_t value);
  // a span of `count` >= 1 bytes from `offset` on, `first` then FFh then `last` (a span of
  // one byte writes first & last): the pixels x1 to x2 of one row;
  void write_span(Plane plane, std::size_t offset, std::size_t count, std::uint8_t first,
                  std::uint8_t last);
  // `value` at `offset` and in each of the `rows` - 1 rows below it: a column of pixels.
  void write_column(Plane plane, std::size_t offset, std::size_t rows, std::uint8_t value);

  // Direct views for the display side (frame log, screenshots), bypassing the charger.
  const std::uint8_t* plane_data(int page, int plane) const { return planes_[page][plane].data(); }
  // Moves on with every write to the page (and at power-on), so that whoever shows or logs
  // it can tell cheaply that it may have changed since last time.
  std::uint64_t generation(int page) const { return generation_[page]; }

 private:
  friend struct VideoMemoryProbe;  // the tests' look inside (tests/support/video_pixel.h)
  using PlaneBytes = std::array<std::uint8_t, kPlaneWindow>;
  std::array<std::array<PlaneBytes, kPlanes>, kPages> planes_{};
  std::array<std::uint64_t, kPages> generation_{};
  int display_page_ = 0;
  int draw_page_ = 0;
  std::uint8_t grcg_mode_ = 0;
  std::array<std::uint8_t, kPlanes> tile_{};
  std::array<std::uint8_t, kPlanes> enabled_{};      // FFh for a plane the charger writes, else 0
  std::array<std::uint64_t, kPlanes> tile_words_{};  // each tile byte in all eight of a word
  int tile_next_ = 0;
};

// Inline: the kit's drawing calls this for every byte it draws. The charger's state is read
// into locals first, since a byte store could otherwise change it as far as the compiler knows.
inline void VideoMemory::write8(Plane plane, std::size_t offset, std::uint8_t value) {
  if (offset >= kPlaneWindow) return;
  ++generation_[draw_page_];
  PlaneBytes* page = planes_[draw_page_].data();
  const std::uint8_t mode = grcg_mode_;
  if (!(mode & kGrcgOn)) {
    page[plane][offset] = value;
    return;
  }
  // In each enabled plane the bits of the mask take the tile's: the written byte's bits in
  // read-modify-write, all eight in tile write.
  const std::uint8_t bits = mode & kGrcgRmw ? value : 0xFF;
  const std::array<std::uint8_t, kPlanes> tile = tile_, enabled = enabled_;
  for (int p = 0; p < kPlanes; ++p) {
    const auto mask = static_cast<std::uint8_t>(bits & enabled[p]);
    std::uint8_t& byte = page[p][offset];
    byte = static_cast<std::uint8_t>((byte & ~mask) | (tile[p] & mask));
  }
}

}  // namespace pc98
