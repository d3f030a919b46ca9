// The player's key for the score server: 32 random bytes in base64url (43 characters), made
// at first use and kept in pemi2.key beside pemi2.conf, readable by the player alone. The
// server keeps only its hash; the key itself is never shown or logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

// pemi2.key in the folder of the settings file `settings_path`; "" when that is "".
std::string key_path_beside(const std::string& settings_path);
// base64url without padding.
std::string base64url(const std::uint8_t* bytes, std::size_t size);
// What the server takes as a key: 32 to 128 characters of [A-Za-z0-9_-].
bool is_player_key(const std::string& key);
// A new key from the system's random source.
std::string make_player_key();
// The key kept at `path`, made and kept there (its folder made, the file durable, mode 0600)
// when there is none; nothing, with `problem` set to one line that never holds the key, when
// the file is no key or cannot be read or written.
std::optional<std::string> player_key(const std::string& path, std::string& problem);

}  // namespace host
