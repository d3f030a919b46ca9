// The CRC-32 of a page's four shown planes, the frame log's name for what a page shows, kept
// from one reading to the next instead of run over all 128,000 bytes each time.
//
// CRC-32 is linear over GF(2): for equal lengths crc(A) xor crc(B) is the CRC register's run
// over A xor B from a clear register. So a page's CRC is the last reading's with that run over
// the difference added, and the difference is zero but for the 16-byte blocks that changed; a
// block counts as itself moved to the page's end, which a carry-less multiplication by a
// constant for its place does. A play frame clears its page and draws the field again, yet
// differs from the page shown at the blank before in some 640 of its 8,000 blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "run/crc32.h"

namespace host {

// How the blocks that changed are found and moved: 8 bytes at a time, each block's run
// through the tables times its place's power of x; or 16, 32 or 64 bytes at a time, one, two
// or four blocks folded at once with carry-less multiplication (PCLMULQDQ; AVX2 and
// VPCLMULQDQ; AVX-512 and VPCLMULQDQ).
enum class PageCrcWay { kTables, kFolding128, kFolding256, kFolding512 };
// The ways this processor has, the fastest last.
std::vector<PageCrcWay> page_crc_ways_here();

class IncrementalPageCrc {
 public:
  static constexpr std::size_t kPlanes = 4, kPlaneBytes = 32000;
  using Planes = std::array<const std::uint8_t*, kPlanes>;

  IncrementalPageCrc();
  explicit IncrementalPageCrc(PageCrcWay way) : way_(way) {}

  // The CRC-32 (zlib's) of the four planes' bytes one after the other, as they are now.
  std::uint32_t crc(const Planes& planes);

 private:
  PageCrcWay way_;
  // The planes as the last reading found them; none before the first. On whole cache lines,
  // as the machine's planes are, so that no 64-byte load of it straddles two.
  struct alignas(64) LastPage {
    std::uint8_t bytes[kPlanes * kPlaneBytes];
  };
  std::unique_ptr<LastPage> last_;
  std::uint32_t crc_ = 0;
};

}  // namespace host
