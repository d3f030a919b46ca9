/*
 * Brings a player's name to one normal form or says why it cannot, and tests and hashes the
 * player's key. The name is normalised before its characters are judged, so the checks apply to
 * the very text that is returned. Hashing does not test the key's form; a caller who needs that
 * calls is_key first.
 */
#include "player_identity.h"

#include <openssl/evp.h>
#include <utf8proc.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace scores {
namespace {

bool is_bidi_control(utf8proc_int32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

NameCheck check_name(const std::string& raw) {
  if (raw.empty()) return {"", "the name is empty"};
  utf8proc_uint8_t* normal = nullptr;
  const auto length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(raw.data()),
                   static_cast<utf8proc_ssize_t>(raw.size()), &normal,
                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (length < 0) return {"", "the name is not UTF-8 text"};
  // utf8proc allocates the normalised text with malloc, so it is released with free on every
  // return below.
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> hold(normal, &std::free);
  std::size_t characters = 0;
  for (utf8proc_ssize_t at = 0; at < length;) {
    utf8proc_int32_t c = 0;
    const auto step = utf8proc_iterate(normal + at, length - at, &c);
    if (step <= 0) return {"", "the name is not UTF-8 text"};
    at += step;
    // Code points are counted, not bytes: "e" followed by U+0301 composes to one character, while
    // a mark with no composed form counts separately.
    ++characters;
    // U+2028 and U+2029 are in categories Zl and Zp, so the Cc test alone would let them through.
    if (utf8proc_category(c) == UTF8PROC_CATEGORY_CC || c == 0x2028 || c == 0x2029) {
      return {"", "the name holds a control character"};
    }
    if (is_bidi_control(c)) return {"", "the name holds a bidirectional control character"};
  }
  if (characters > kLongestName) {
    return {"", "the name is longer than " + std::to_string(kLongestName) + " characters"};
  }
  return {std::string(reinterpret_cast<const char*>(normal), static_cast<std::size_t>(length)), ""};
}

bool is_key(const std::string& key) {
  if (key.size() < 32 || key.size() > 128) return false;
  for (const char c : key) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::string key_digest(const std::string& key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(key.data(), key.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  static const char hex[] = "0123456789abcdef";
  std::string text;
  // Each byte gives two digits, high half first: 0x3f becomes "3f", and the 32 bytes of SHA-256
  // become 64 characters.
  for (unsigned int i = 0; i < size; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

}  // namespace scores
