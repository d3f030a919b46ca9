/*
 * Graphic planes behind the GRCG: byte accesses go to the draw page, and with kGrcgOn set a write
 * reaches every plane whose mode bit is clear, whichever plane was addressed. Word accesses split
 * into two byte accesses, so each half gets its own range check and tile handling.
 */
#include "video_memory.h"

namespace pc98 {

void VideoMemory::power() {
  for (auto& page : planes_) {
    for (auto& plane : page) plane.fill(0);
  }
  display_page_ = 0;
  draw_page_ = 0;
  grcg_mode_ = 0;
  tile_.fill(0);
  tile_next_ = 0;
}

void VideoMemory::set_grcg_mode(std::uint8_t value) {
  grcg_mode_ = value;
  tile_next_ = 0;  // the tile sequence restarts with blue
}

void VideoMemory::write_grcg_tile(std::uint8_t value) {
  tile_[tile_next_] = value;
  // After kPlanes writes the index wraps, so a further write replaces plane 0's tile byte.
  tile_next_ = (tile_next_ + 1) % kPlanes;
}

void VideoMemory::write8(Plane plane, std::size_t offset, std::uint8_t value) {
  if (offset >= kPlaneWindow) return;
  auto& page = planes_[draw_page_];
  if (!(grcg_mode_ & kGrcgOn)) {
    page[plane][offset] = value;
    return;
  }
  for (int p = 0; p < kPlanes; ++p) {
    if (grcg_mode_ & (1 << p)) continue;  // plane disabled
    std::uint8_t& byte = page[p][offset];
    if (grcg_mode_ & kGrcgRmw) {
      // Set bits of the value take the tile, the rest stay: byte F0h, tile AAh and value 0Fh give
      // FAh.
      byte = static_cast<std::uint8_t>((byte & ~value) | (tile_[p] & value));
    } else {
      byte = tile_[p];
    }
  }
}

std::uint8_t VideoMemory::read8(Plane plane, std::size_t offset) const {
  if (offset >= kPlaneWindow) return 0xFF;
  const auto& page = planes_[draw_page_];
  if ((grcg_mode_ & kGrcgOn) && !(grcg_mode_ & kGrcgRmw)) {
    // Tile-compare read: 1 where the pixel matches the tile in every enabled plane.
    std::uint8_t match = 0xFF;
    for (int p = 0; p < kPlanes; ++p) {
      if (grcg_mode_ & (1 << p)) continue;
      // Equal bits give 1: plane F0h against tile FFh leaves F0h. With every plane disabled the
      // result stays FFh.
      match &= static_cast<std::uint8_t>(~(page[p][offset] ^ tile_[p]));
    }
    return match;
  }
  return page[plane][offset];
}

void VideoMemory::write16(Plane plane, std::size_t offset, std::uint16_t value) {
  write8(plane, offset, static_cast<std::uint8_t>(value & 0xFF));
  write8(plane, offset + 1, static_cast<std::uint8_t>(value >> 8));
}

std::uint16_t VideoMemory::read16(Plane plane, std::size_t offset) const {
  return static_cast<std::uint16_t>(read8(plane, offset) | (read8(plane, offset + 1) << 8));
}

int VideoMemory::pixel(int page, int x, int y) const {
  const std::size_t offset =
      static_cast<std::size_t>(y) * kRowBytes + static_cast<std::size_t>(x / 8);
  // Bit 7 is the leftmost pixel: x = 10 is bit 5 of the row's byte 1.
  const int bit = 7 - (x % 8);
  int colour = 0;
  for (int p = 0; p < kPlanes; ++p) colour |= ((planes_[page][p][offset] >> bit) & 1) << p;
  return colour;
}

}  // namespace pc98
