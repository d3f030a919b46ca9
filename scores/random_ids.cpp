/*
 * Turns bytes of OpenSSL's RAND_bytes into ids and evenly spread numbers. Both functions draw
 * through fill(), which throws when the source fails, so neither returns anything unrandom.
 */
#include "random_ids.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace scores {
namespace {

void fill(unsigned char* bytes, int count) {
  if (RAND_bytes(bytes, count) != 1) throw std::runtime_error("no cryptographic random source");
}

}  // namespace

std::string random_id() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  unsigned char bytes[16];
  fill(bytes, sizeof bytes);
  std::string id;
  unsigned bits = 0, held = 0;
  for (const unsigned char byte : bytes) {
    held = (held << 8) | byte;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      id += alphabet[(held >> bits) & 63];
    }
  }
  // 16 bytes are 128 bits: 21 characters use 126, and the last two, shifted up by four, make the
  // 22nd.
  if (bits > 0) id += alphabet[(held << (6 - bits)) & 63];
  return id;
}

std::int64_t random_between(std::int64_t low, std::int64_t high) {
  // `low` must not exceed `high`; from 3 to 7 the span is 5.
  const auto span = static_cast<std::uint64_t>(high - low) + 1;
  // Draws past the last whole multiple of the span are drawn again, so every value is as likely.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  for (;;) {
    std::uint64_t draw = 0;
    fill(reinterpret_cast<unsigned char*>(&draw), sizeof draw);
    if (draw < limit) return low + static_cast<std::int64_t>(draw % span);
  }
}

}  // namespace scores
