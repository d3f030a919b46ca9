#include "run/crc32.h"

// The frame log runs this over every plane of every blank, so it is built for speed even where
// the rest of the program is not (a debug build): plain arrays, no accessor calls, and on GCC
// the optimiser on for this file whatever the build type.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O2")
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "run/crc32_polynomial.h"

namespace host {
namespace {

using crc32_polynomial::times_x;
using crc32_polynomial::x_to_the;

// Slicing by eight: table[k][b] is the CRC of byte b followed by k zero bytes, so eight bytes
// are folded in with eight independent lookups instead of a chain of eight.
struct Tables {
  std::uint32_t t[8][256];
};

constexpr Tables make_tables() {
  Tables tables{};
  auto& t = tables.t;
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = times_x(c);
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
  }
  return tables;
}

constexpr Tables kTables = make_tables();

// The register's run over `size` bytes, neither inverted before nor after.
std::uint32_t register_run(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  const auto& t = kTables.t;
  for (; size >= 8; data += 8, size -= 8) {
    // The eight bytes as two little-endian words, the first folded into the CRC.
    const std::uint32_t low =
        (static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
         static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24) ^
        crc;
    const std::uint32_t high =
        static_cast<std::uint32_t>(data[4]) | static_cast<std::uint32_t>(data[5]) << 8 |
        static_cast<std::uint32_t>(data[6]) << 16 | static_cast<std::uint32_t>(data[7]) << 24;
    crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^
          t[4][low >> 24] ^ t[3][high & 0xFFu] ^ t[2][(high >> 8) & 0xFFu] ^
          t[1][(high >> 16) & 0xFFu] ^ t[0][high >> 24];
  }
  for (; size > 0; ++data, --size) crc = t[0][(crc ^ *data) & 0xFFu] ^ (crc >> 8);
  return crc;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define PEMI2_CRC32_FOLDING 1

// Folding: a 16-byte block B ahead of the bytes that follow it by D bits counts for the CRC as
// B * x^D does, whose remainder is as long as the register. Carry-less multiplication works
// that product out for B's two halves at once; the halves' own offsets (64 bits apart) and the
// bit order's shift (the product of a 64-bit and a 32-bit value in these orders lands 33 bits
// further on) are in the constants. Four blocks are folded side by side over 512 bits, then
// into each other over 128.
constexpr std::uint32_t fold_low(int bits) { return x_to_the(bits + 64 - 33); }
constexpr std::uint32_t fold_high(int bits) { return x_to_the(bits - 33); }
constexpr std::uint32_t kBy128[2] = {fold_low(128), fold_high(128)};
constexpr std::uint32_t kBy512[2] = {fold_low(512), fold_high(512)};

__attribute__((target("pclmul,sse2"))) __m128i fold(__m128i block, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x00),
                       _mm_clmulepi64_si128(block, constants, 0x11));
}

// The blocks from `data` on folded into `x`, which stands for all before them, then the rest
// through the tables: what stands for the bytes so far is sixteen bytes of its own there, run
// from a clear register.
__attribute__((target("pclmul,sse2"))) std::uint32_t fold_to_end(__m128i x,
                                                                 const std::uint8_t* data,
                                                                 std::size_t size) {
  const __m128i by_128 = _mm_set_epi64x(kBy128[1], kBy128[0]);
  for (; size >= 16; data += 16, size -= 16) {
    x = _mm_xor_si128(fold(x, by_128), _mm_loadu_si128(reinterpret_cast<const __m128i*>(data)));
  }
  alignas(16) std::uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
  return register_run(register_run(0, rest, sizeof rest), data, size);
}

// At least 64 bytes.
__attribute__((target("pclmul,sse2"))) std::uint32_t folded_run(std::uint32_t crc,
                                                                const std::uint8_t* data,
                                                                std::size_t size) {
  const __m128i by_512 = _mm_set_epi64x(kBy512[1], kBy512[0]);
  const __m128i by_128 = _mm_set_epi64x(kBy128[1], kBy128[0]);
  const auto load = [](const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  // The register's start counts as the first four bytes' change.
  __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = load(data + 16), x2 = load(data + 32), x3 = load(data + 48);
  data += 64;
  size -= 64;
  for (; size >= 64; data += 64, size -= 64) {
    x0 = _mm_xor_si128(fold(x0, by_512), load(data));
    x1 = _mm_xor_si128(fold(x1, by_512), load(data + 16));
    x2 = _mm_xor_si128(fold(x2, by_512), load(data + 32));
    x3 = _mm_xor_si128(fold(x3, by_512), load(data + 48));
  }
  x1 = _mm_xor_si128(fold(x0, by_128), x1);
  x2 = _mm_xor_si128(fold(x1, by_128), x2);
  x3 = _mm_xor_si128(fold(x2, by_128), x3);
  return fold_to_end(x3, data, size);
}

#endif

}  // namespace

std::vector<CrcWay> crc32_ways_here() {
  std::vector<CrcWay> ways = {CrcWay::kTables};
#ifdef PEMI2_CRC32_FOLDING
  if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2")) {
    ways.push_back(CrcWay::kFolding);
  }
#endif
  return ways;
}

std::uint32_t crc32_update_by(CrcWay way, std::uint32_t crc, const std::uint8_t* data,
                              std::size_t size) {
#ifdef PEMI2_CRC32_FOLDING
  // Below a few blocks the tables are as quick.
  if (size >= 256 && way == CrcWay::kFolding) return ~folded_run(~crc, data, size);
#else
  (void)way;
#endif
  return ~register_run(~crc, data, size);
}

std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  static const CrcWay fastest = crc32_ways_here().back();
  return crc32_update_by(fastest, crc, data, size);
}

}  // namespace host
