#include "run/page_crc.h"

// The frame log reads a page at every blank, so this is built for speed even in a debug
// build, as crc32.cpp is.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O2")
#endif

#include <cstring>

#include "run/crc32_polynomial.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PEMI2_PAGE_CRC_X86 1
#endif

namespace host {
namespace {

using Planes = IncrementalPageCrc::Planes;
constexpr std::size_t kPlanes = IncrementalPageCrc::kPlanes;
constexpr std::size_t kPlaneBytes = IncrementalPageCrc::kPlaneBytes;
constexpr std::size_t kBlock = 16, kGroup = 64;
constexpr std::size_t kPageBytes = kPlanes * kPlaneBytes;
constexpr std::size_t kBlocks = kPageBytes / kBlock;
constexpr std::size_t kPlaneBlocks = kPlaneBytes / kBlock;
static_assert(kPlaneBytes % kGroup == 0, "a plane is whole groups of four blocks");

using crc32_polynomial::times_x;
using crc32_polynomial::x_to_the;

// The CRC register's run over `size` bytes from a clear register, not inverted after: the
// linear part of the CRC.
std::uint32_t linear_run(const std::uint8_t* data, std::size_t size) {
  return ~crc32_update_by(CrcWay::kTables, 0xFFFFFFFFu, data, size);
}

// Multiplying by x^4 shifts the register's four highest degrees out (its low four bits, bit 0
// the highest); r[v] is what they come back as.
struct Reductions {
  std::uint32_t r[16];
};
constexpr Reductions make_reductions() {
  Reductions made{};
  for (std::uint32_t v = 0; v < 16; ++v) {
    std::uint32_t value = v;
    for (int bit = 0; bit < 4; ++bit) value = times_x(value);
    made.r[v] = value;
  }
  return made;
}
constexpr Reductions kTimesX4 = make_reductions();

// a * b mod the polynomial, four bits of a at a time from its highest degrees down (Horner),
// without a branch on the bits of a, which no predictor foresees.
std::uint32_t multiply(std::uint32_t a, std::uint32_t b) {
  // b times each nibble: bit 3 of the nibble is x^0, bit 0 is x^3.
  std::uint32_t times[16];
  times[0] = 0;
  times[8] = b;
  times[4] = times_x(times[8]);
  times[2] = times_x(times[4]);
  times[1] = times_x(times[2]);
  for (unsigned v = 3; v < 16; ++v) {
    if (v & (v - 1)) times[v] = times[v & (v - 1)] ^ times[v & (0u - v)];
  }
  std::uint32_t product = 0;
  for (int shift = 0; shift <= 28; shift += 4) {  // degrees 28-31 first, 0-3 last
    product = (product >> 4) ^ kTimesX4.r[product & 0xFu] ^ times[(a >> shift) & 0xFu];
  }
  return product;
}

// What moves block i to the page's last block, D = 128 * (kBlocks - 1 - i) bits on: the block
// counts there as its first eight bytes times x^(D + 31) plus its last eight times x^(D - 33)
// (the 33 is the bit order's, as in crc32.cpp's folding). The last block itself is taken as it
// is, outside the sums; its entry is zero, so that a sum may take every block alike.
struct Move {
  std::uint32_t low, high;
};
static_assert(sizeof(Move) == 8, "two blocks' moves are 16 bytes");

const Move* move_table() {
  static const std::vector<Move> table = [] {
    // x^(64 m + 31) for m = 1, 2, ...: the block j places before the last takes m = 2j, 2j - 1.
    std::vector<Move> made(kBlocks, Move{0, 0});
    static const std::uint8_t zeros[8] = {};
    std::uint32_t power = x_to_the(95);  // m = 1
    const auto next = [&] {              // times x^64: eight zero bytes through the register
      power = ~crc32_update_by(CrcWay::kTables, ~power, zeros, sizeof zeros);
    };
    for (std::size_t j = 1; j < kBlocks; ++j) {
      Move& move = made[kBlocks - 1 - j];
      move.high = power;
      next();
      move.low = power;
      next();
    }
    return made;
  }();
  return table.data();
}

bool same(const std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
  std::uint64_t differs = 0;
  for (std::size_t i = 0; i < size; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    differs |= x ^ y;
  }
  return differs == 0;
}

// Each way brings `last` up to `planes` and gives the linear run over what differed, but for
// the page's last block.

// Eight bytes at a time; each block that changed runs through the tables and is multiplied to
// its place.
std::uint32_t changes_by_tables(const Planes& planes, std::uint8_t* last) {
  const Move* moves = move_table();
  std::uint32_t moved = 0;  // the sum of run(difference) * x^(D - 33)
  for (std::size_t plane = 0; plane < kPlanes; ++plane) {
    const std::uint8_t* now = planes[plane];
    std::uint8_t* before = last + plane * kPlaneBytes;
    for (std::size_t at = 0; at < kPlaneBytes; at += kGroup) {
      if (same(now + at, before + at, kGroup)) continue;
      for (std::size_t offset = at; offset < at + kGroup; offset += kBlock) {
        if (same(now + offset, before + offset, kBlock)) continue;
        std::uint8_t difference[kBlock];
        for (std::size_t i = 0; i < kBlock; ++i) {
          difference[i] = static_cast<std::uint8_t>(now[offset + i] ^ before[offset + i]);
        }
        const Move& move = moves[plane * kPlaneBlocks + offset / kBlock];
        moved ^= multiply(linear_run(difference, kBlock), move.high);
      }
      std::memcpy(before + at, now + at, kGroup);
    }
  }
  return multiply(moved, x_to_the(33));
}

#ifdef PEMI2_PAGE_CRC_X86

__attribute__((target("pclmul,sse2"))) std::uint32_t run_of(__m128i block) {
  alignas(16) std::uint8_t bytes[kBlock];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), block);
  return linear_run(bytes, kBlock);
}

// 16 bytes at a time; a group of four blocks that changed is folded to the end block by block.
__attribute__((target("pclmul,sse2"))) std::uint32_t changes_by_folding(const Planes& planes,
                                                                        std::uint8_t* last) {
  const Move* moves = move_table();
  const __m128i zero = _mm_setzero_si128();
  __m128i moved = zero;
  for (std::size_t plane = 0; plane < kPlanes; ++plane) {
    const std::uint8_t* now = planes[plane];
    std::uint8_t* before = last + plane * kPlaneBytes;
    for (std::size_t at = 0; at < kPlaneBytes; at += kGroup) {
      const auto* a = reinterpret_cast<const __m128i*>(now + at);
      auto* b = reinterpret_cast<__m128i*>(before + at);
      __m128i difference[4], any = zero;
      for (int k = 0; k < 4; ++k) {
        difference[k] = _mm_xor_si128(_mm_loadu_si128(a + k), _mm_loadu_si128(b + k));
        any = _mm_or_si128(any, difference[k]);
      }
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) continue;
      const Move* move = moves + plane * kPlaneBlocks + at / kBlock;
      for (int k = 0; k < 4; ++k) {
        const __m128i constants =  // low and high, each in a 64-bit lane
            _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(move + k)), zero);
        moved = _mm_xor_si128(moved, _mm_clmulepi64_si128(difference[k], constants, 0x00));
        moved = _mm_xor_si128(moved, _mm_clmulepi64_si128(difference[k], constants, 0x11));
        _mm_storeu_si128(b + k, _mm_loadu_si128(a + k));
      }
    }
  }
  return run_of(moved);
}

// 32 bytes at a time; two blocks folded at once (VPCLMULQDQ).
__attribute__((target("avx2,pclmul,vpclmulqdq"))) std::uint32_t changes_by_wide_folding(
    const Planes& planes, std::uint8_t* last) {
  const Move* moves = move_table();
  __m256i moved = _mm256_setzero_si256();
  for (std::size_t plane = 0; plane < kPlanes; ++plane) {
    const std::uint8_t* now = planes[plane];
    std::uint8_t* before = last + plane * kPlaneBytes;
    for (std::size_t at = 0; at < kPlaneBytes; at += kGroup) {
      const auto* a = reinterpret_cast<const __m256i*>(now + at);
      auto* b = reinterpret_cast<__m256i*>(before + at);
      const __m256i a0 = _mm256_loadu_si256(a), a1 = _mm256_loadu_si256(a + 1);
      const __m256i d0 = _mm256_xor_si256(a0, _mm256_loadu_si256(b));
      const __m256i d1 = _mm256_xor_si256(a1, _mm256_loadu_si256(b + 1));
      const __m256i any = _mm256_or_si256(d0, d1);
      if (_mm256_testz_si256(any, any)) continue;
      const auto* move =
          reinterpret_cast<const __m128i*>(moves + plane * kPlaneBlocks + at / kBlock);
      // Two blocks' low and high, each in a 64-bit lane.
      const __m256i c0 = _mm256_cvtepu32_epi64(_mm_loadu_si128(move));
      const __m256i c1 = _mm256_cvtepu32_epi64(_mm_loadu_si128(move + 1));
      moved = _mm256_xor_si256(moved, _mm256_clmulepi64_epi128(d0, c0, 0x00));
      moved = _mm256_xor_si256(moved, _mm256_clmulepi64_epi128(d0, c0, 0x11));
      moved = _mm256_xor_si256(moved, _mm256_clmulepi64_epi128(d1, c1, 0x00));
      moved = _mm256_xor_si256(moved, _mm256_clmulepi64_epi128(d1, c1, 0x11));
      _mm256_storeu_si256(b, a0);
      _mm256_storeu_si256(b + 1, a1);
    }
  }
  // Both halves stand for blocks at the end.
  return run_of(_mm_xor_si128(_mm256_castsi256_si128(moved), _mm256_extracti128_si256(moved, 1)));
}

// 64 bytes at a time; four blocks folded at once (AVX-512 and VPCLMULQDQ). (The masked forms
// of the conversions, and a store for the halves, spare GCC 12's headers a false warning.)
__attribute__((target("avx512f,avx512bw,pclmul,vpclmulqdq"))) std::uint32_t
changes_by_widest_folding(const Planes& planes, std::uint8_t* last) {
  const Move* moves = move_table();
  __m512i moved = _mm512_setzero_si512();
  for (std::size_t plane = 0; plane < kPlanes; ++plane) {
    const std::uint8_t* now = planes[plane];
    std::uint8_t* before = last + plane * kPlaneBytes;
    for (std::size_t at = 0; at < kPlaneBytes; at += kGroup) {
      const __m512i a = _mm512_loadu_si512(now + at);
      const __m512i difference = _mm512_xor_si512(a, _mm512_loadu_si512(before + at));
      if (_mm512_test_epi64_mask(difference, difference) == 0) continue;
      // Four blocks' low and high, each in a 64-bit lane.
      const __m512i constants = _mm512_maskz_cvtepu32_epi64(
          0xFF, _mm256_loadu_si256(
                    reinterpret_cast<const __m256i*>(moves + plane * kPlaneBlocks + at / kBlock)));
      moved = _mm512_xor_si512(moved, _mm512_clmulepi64_epi128(difference, constants, 0x00));
      moved = _mm512_xor_si512(moved, _mm512_clmulepi64_epi128(difference, constants, 0x11));
      _mm512_storeu_si512(before + at, a);
    }
  }
  // All four stand for blocks at the end.
  alignas(64) std::uint8_t quarters[kGroup];
  _mm512_store_si512(quarters, moved);
  const auto* quarter = reinterpret_cast<const __m128i*>(quarters);
  return run_of(
      _mm_xor_si128(_mm_xor_si128(_mm_load_si128(quarter), _mm_load_si128(quarter + 1)),
                    _mm_xor_si128(_mm_load_si128(quarter + 2), _mm_load_si128(quarter + 3))));
}

#endif

}  // namespace

std::vector<PageCrcWay> page_crc_ways_here() {
  std::vector<PageCrcWay> ways = {PageCrcWay::kTables};
#ifdef PEMI2_PAGE_CRC_X86
  if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2")) {
    ways.push_back(PageCrcWay::kFolding128);
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq")) {
      ways.push_back(PageCrcWay::kFolding256);
      if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
        ways.push_back(PageCrcWay::kFolding512);
      }
    }
  }
#endif
  return ways;
}

IncrementalPageCrc::IncrementalPageCrc() {
  static const PageCrcWay fastest = page_crc_ways_here().back();
  way_ = fastest;
}

std::uint32_t IncrementalPageCrc::crc(const Planes& planes) {
  if (!last_) {
    last_ = std::make_unique<LastPage>();
    crc_ = 0;
    for (std::size_t plane = 0; plane < kPlanes; ++plane) {
      std::memcpy(last_->bytes + plane * kPlaneBytes, planes[plane], kPlaneBytes);
      crc_ = crc32_update(crc_, planes[plane], kPlaneBytes);
    }
    return crc_;
  }
  // The last block moves nowhere: its difference is taken before the sums bring it up to date.
  constexpr std::size_t kLastBlock = kPlaneBytes - kBlock;
  std::uint8_t difference[kBlock];
  for (std::size_t i = 0; i < kBlock; ++i) {
    difference[i] = static_cast<std::uint8_t>(planes[kPlanes - 1][kLastBlock + i] ^
                                              last_->bytes[kPageBytes - kBlock + i]);
  }
  std::uint32_t changes = linear_run(difference, kBlock);
  switch (way_) {
#ifdef PEMI2_PAGE_CRC_X86
    case PageCrcWay::kFolding512:
      changes ^= changes_by_widest_folding(planes, last_->bytes);
      break;
    case PageCrcWay::kFolding256:
      changes ^= changes_by_wide_folding(planes, last_->bytes);
      break;
    case PageCrcWay::kFolding128:
      changes ^= changes_by_folding(planes, last_->bytes);
      break;
#endif
    default:
      changes ^= changes_by_tables(planes, last_->bytes);
  }
  crc_ ^= changes;
  return crc_;
}

}  // namespace host
