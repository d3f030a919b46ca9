// Who a request speaks for: a name (shown to everyone, so kept to what prints safely) and the
// key the client made, of which only the SHA-256 is kept.
#pragma once

#include <string>

namespace scores {

inline constexpr std::size_t kLongestName = 20;  // characters, after NFC

struct NameCheck {
  std::string name;   // NFC, when it is a name
  std::string error;  // else why not, one line
};

// The name in Unicode NFC, 1 to 20 characters, with no control character (Cc, U+2028, U+2029)
// nor bidi control (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069).
NameCheck check_name(const std::string& raw);

// 32 to 128 characters of A-Z a-z 0-9 _ -.
bool is_key(const std::string& key);

// Lower-case hex of the key's SHA-256.
std::string key_digest(const std::string& key);

}  // namespace scores
