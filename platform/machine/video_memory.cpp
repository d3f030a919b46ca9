#include "machine/video_memory.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pc98 {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101;

// An 8-byte word with FFh in the bytes at addresses from to to - 1 (0 <= from < to <= 8) and
// `first` and `last` put into the bytes at those ends, as far as they lie in the word.
std::uint64_t word_mask(unsigned from, unsigned to, bool has_first, std::uint8_t first,
                        bool has_last, std::uint8_t last) {
  const std::uint64_t low = ~std::uint64_t{0} << (8 * from);
  std::uint64_t mask = to == 8 ? low : low & ~(~std::uint64_t{0} << (8 * to));
  if (has_first) mask &= ~(std::uint64_t{0xFF} << (8 * from)) | std::uint64_t{first} << (8 * from);
  if (has_last) {
    const unsigned at = 8 * (to - 1);
    mask &= ~(std::uint64_t{0xFF} << at) | std::uint64_t{last} << at;
  }
  // Built as little-endian byte lanes.
  if constexpr (std::endian::native == std::endian::big) mask = __builtin_bswap64(mask);
  return mask;
}

// Bits in `mask` take the tile's, a word at a time, then byte by byte for the rest.
void fill_masked(std::uint8_t* bytes, std::size_t count, std::uint8_t mask, std::uint8_t tile) {
  const std::uint64_t keep = ~(mask * kEveryByte), set = (tile & mask) * kEveryByte;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    word = (word & keep) | set;
    std::memcpy(bytes + i, &word, 8);
  }
  for (; i < count; ++i) bytes[i] = static_cast<std::uint8_t>((bytes[i] & ~mask) | (tile & mask));
}

}  // namespace

void VideoMemory::power() {
  for (auto& page : planes_) {
    for (auto& plane : page) plane.fill(0);
  }
  for (auto& generation : generation_) ++generation;
  display_page_ = 0;
  draw_page_ = 0;
  set_grcg_mode(0);
  tile_.fill(0);
  tile_words_.fill(0);
}

void VideoMemory::set_grcg_mode(std::uint8_t value) {
  grcg_mode_ = value;
  for (int p = 0; p < kPlanes; ++p) enabled_[p] = value & (1 << p) ? 0x00 : 0xFF;
  tile_next_ = 0;  // the tile sequence restarts with blue
}

void VideoMemory::write_grcg_tile(std::uint8_t value) {
  tile_words_[tile_next_] = value * kEveryByte;
  tile_[tile_next_] = value;
  tile_next_ = (tile_next_ + 1) % kPlanes;
}

std::uint8_t VideoMemory::read8(Plane plane, std::size_t offset) const {
  if (offset >= kPlaneWindow) return 0xFF;
  const auto& page = planes_[draw_page_];
  if ((grcg_mode_ & kGrcgOn) && !(grcg_mode_ & kGrcgRmw)) {
    // Tile-compare read: 1 where the pixel matches the tile in every enabled plane.
    std::uint8_t match = 0xFF;
    for (int p = 0; p < kPlanes; ++p) {
      if (grcg_mode_ & (1 << p)) continue;
      match &= static_cast<std::uint8_t>(~(page[p][offset] ^ tile_[p]));
    }
    return match;
  }
  return page[plane][offset];
}

void VideoMemory::fill(Plane plane, std::size_t offset, std::size_t count, std::uint8_t value) {
  if (offset >= kPlaneWindow) return;
  count = std::min(count, kPlaneWindow - offset);
  if (count == 0) return;
  ++generation_[draw_page_];
  PlaneBytes* page = planes_[draw_page_].data();
  if (!(grcg_mode_ & kGrcgOn)) {
    std::memset(page[plane].data() + offset, value, count);
    return;
  }
  const std::uint8_t bits = grcg_mode_ & kGrcgRmw ? value : 0xFF;
  const std::array<std::uint8_t, kPlanes> tile = tile_, enabled = enabled_;
  for (int p = 0; p < kPlanes; ++p) {
    const auto mask = static_cast<std::uint8_t>(bits & enabled[p]);
    if (mask == 0xFF) {
      std::memset(page[p].data() + offset, tile[p], count);
    } else if (mask != 0) {
      fill_masked(page[p].data() + offset, count, mask, tile[p]);
    }
  }
}

void VideoMemory::write_span(Plane plane, std::size_t offset, std::size_t count, std::uint8_t first,
                             std::uint8_t last) {
  if (count == 0) return;
  const std::size_t end = offset + count;
  const bool rmw = (grcg_mode_ & kGrcgOn) && (grcg_mode_ & kGrcgRmw);
  if (!rmw || end > kPlaneWindow) {  // byte by byte, as the CPU would write them
    for (std::size_t at = offset; at < end; ++at) {
      std::uint8_t value = 0xFF;
      if (at == offset) value &= first;
      if (at == end - 1) value &= last;
      write8(plane, at, value);
    }
    return;
  }
  // Read-modify-write a word at a time, on whole aligned words so that each word's store
  // and a later load of it meet at the same address. A byte outside the span has a mask of
  // 0 and keeps its pixels, as if it were not written at all. The charger's state is read
  // into locals first, since a store to the planes could otherwise change it as far as the
  // compiler knows.
  ++generation_[draw_page_];
  const std::size_t first_word = offset & ~std::size_t{7};
  if (end <= first_word + 8) {  // the usual span, within one word
    const auto from = static_cast<unsigned>(offset - first_word);
    const std::uint64_t mask =
        word_mask(from, from + static_cast<unsigned>(count), true, first, true, last);
    for (int p = 0; p < kPlanes; ++p) {
      if (!enabled_[p]) continue;
      std::uint8_t* bytes = planes_[draw_page_][p].data() + first_word;
      const std::uint64_t tile = tile_words_[p];
      std::uint64_t word;
      std::memcpy(&word, bytes, 8);
      word = (word & ~mask) | (tile & mask);
      std::memcpy(bytes, &word, 8);
    }
    return;
  }
  std::uint8_t* planes[kPlanes];
  for (int p = 0; p < kPlanes; ++p) planes[p] = planes_[draw_page_][p].data();
  const std::array<std::uint64_t, kPlanes> tiles = tile_words_;
  const std::array<std::uint8_t, kPlanes> enabled = enabled_;
  for (std::size_t word = first_word; word < end; word += 8) {
    const std::size_t from = std::max(offset, word), to = std::min(end, word + 8);
    const std::uint64_t mask =
        word_mask(static_cast<unsigned>(from - word), static_cast<unsigned>(to - word),
                  from == offset, first, to == end, last);
    for (int p = 0; p < kPlanes; ++p) {
      if (!enabled[p]) continue;
      std::uint64_t bytes;
      std::memcpy(&bytes, planes[p] + word, 8);
      bytes = (bytes & ~mask) | (tiles[p] & mask);
      std::memcpy(planes[p] + word, &bytes, 8);
    }
  }
}

void VideoMemory::write_column(Plane plane, std::size_t offset, std::size_t rows,
                               std::uint8_t value) {
  if (offset >= kPlaneWindow) return;
  rows = std::min(rows, (kPlaneWindow - 1 - offset) / kRowBytes + 1);
  if (rows == 0) return;
  ++generation_[draw_page_];
  PlaneBytes* page = planes_[draw_page_].data();
  const std::size_t end = offset + rows * kRowBytes;
  if (!(grcg_mode_ & kGrcgOn)) {
    for (std::size_t at = offset; at < end; at += kRowBytes) page[plane][at] = value;
    return;
  }
  const std::uint8_t bits = grcg_mode_ & kGrcgRmw ? value : 0xFF;
  for (int p = 0; p < kPlanes; ++p) {
    const auto mask = static_cast<std::uint8_t>(bits & enabled_[p]);
    if (mask == 0) continue;
    const auto set = static_cast<std::uint8_t>(tile_[p] & mask);
    std::uint8_t* bytes = page[p].data();
    for (std::size_t at = offset; at < end; at += kRowBytes) {
      bytes[at] = static_cast<std::uint8_t>((bytes[at] & ~mask) | set);
    }
  }
}

}  // namespace pc98
