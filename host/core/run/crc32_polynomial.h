// The arithmetic of CRC-32's polynomial (zlib's, reflected), which both the CRC over bytes
// (crc32.cpp) and the page's CRC that follows its changes (page_crc.cpp) work in: values in
// the register's bit order, bit 31 - d holding x^d.
#pragma once

#include <cstdint>

namespace host::crc32_polynomial {

inline constexpr std::uint32_t kPolynomial = 0xEDB88320u;  // reflected 0x04C11DB7
inline constexpr std::uint32_t kOne = 0x80000000u;         // x^0

// `value` times x, mod the polynomial.
constexpr std::uint32_t times_x(std::uint32_t value) {
  return (value >> 1) ^ (kPolynomial & (0u - (value & 1u)));
}

// x^n mod the polynomial.
constexpr std::uint32_t x_to_the(int n) {
  std::uint32_t value = kOne;
  for (; n > 0; --n) value = times_x(value);
  return value;
}

}  // namespace host::crc32_polynomial
