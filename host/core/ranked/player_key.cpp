/*
 * Finds the player's key in its file, or makes one and stores it. player_key drives the rest: it
 * reads and checks an existing file, and only when there is none does it draw random bytes, encode
 * them as text and write them without replacing a file that appeared meanwhile. Messages name the
 * file's path and not what it holds.
 */
#include "ranked/player_key.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "files/durable_file.h"
#include "run/save_failure.h"
#include "text/terminal_text.h"
#include "text/words.h"

namespace host {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kLongestKeyFile = 512;

// Trims only the end, so a final newline is accepted, while leading blanks stay and make
// is_player_key refuse the text.
std::string trimmed_line(const std::string& text) {
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::string no_key_in(const std::string& shown) {
  return tr("%1 holds no player key (32 to 128 characters of A-Z a-z 0-9 - _)", {shown});
}

}  // namespace

// Looks for both kinds of slash and keeps the one it finds: "conf/pemi2.conf" gives
// "conf/pemi2.key", and a bare file name gives "pemi2.key".
std::string key_path_beside(const std::string& settings_path) {
  if (settings_path.empty()) return "";
  const std::size_t slash = settings_path.find_last_of("/\\");
  return slash == std::string::npos ? "pemi2.key"
                                    : settings_path.substr(0, slash + 1) + "pemi2.key";
}

std::string base64url(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  // Packs up to three bytes into 24 bits and reads 6-bit digits from the top. A tail of one byte
  // gives two digits and a tail of two gives three: 0xFF alone becomes "_w". For 32 bytes that is
  // 10 * 4 + 3 = 43 characters.
  for (std::size_t at = 0; at < size; at += 3) {
    const std::size_t left = size - at;
    std::uint32_t group = std::uint32_t{bytes[at]} << 16;
    if (left > 1) group |= std::uint32_t{bytes[at + 1]} << 8;
    if (left > 2) group |= bytes[at + 2];
    const std::size_t digits = left >= 3 ? 4 : left + 1;
    for (std::size_t d = 0; d < digits; ++d) text += kDigits[(group >> (18 - 6 * d)) & 63];
  }
  return text;
}

bool is_player_key(const std::string& key) {
  if (key.size() < 32 || key.size() > 128) return false;
  for (const char c : key) {
    const bool fits = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    if (!fits) return false;
  }
  return true;
}

std::string make_player_key() {
  // The system's own source on every build (getrandom on Linux, the browser's crypto under
  // emscripten, rand_s on Windows): never a seeded generator.
  std::random_device source;
  std::array<std::uint8_t, kKeyBytes> bytes{};
  // Each draw fills four bytes, so kKeyBytes must stay a multiple of 4 or the last copy would run
  // past the array.
  for (std::size_t at = 0; at < bytes.size(); at += 4) {
    const std::uint32_t word = source();
    std::memcpy(bytes.data() + at, &word, 4);
  }
  return base64url(bytes.data(), bytes.size());
}

std::optional<std::string> player_key(const std::string& path, std::string& problem) {
  const std::string shown = terminal_safe(path);
  std::string text;
  if (files::read_bounded(path, kLongestKeyFile, files::ReadPart::kWhole, text)) {
    const std::string key = trimmed_line(text);
    if (is_player_key(key)) return key;
    problem = no_key_in(shown);
    return std::nullopt;
  }
  // Only a missing file leads on to making a key. After any other read error an existing key may
  // still be there, so it must not be replaced.
  if (errno != ENOENT) {
    problem = tr("cannot read the player key %1: %2", {shown, std::strerror(errno)});
    return std::nullopt;
  }
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has no parent folder, so there is nothing to create.
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  const std::string key = make_player_key();
  const std::string line = key + "\n";
#ifndef _WIN32
  // Made unreadable to others from the start: the temporary file takes the mask's mode.
  const mode_t mask = umask(077);
#endif
  const bool kept =
      !error && files::write_and_rename(path, line.data(), line.size(), files::Place::kFreeOnly);
  // errno is read here, before the umask and chmod calls below can change it.
  const bool made_meanwhile = !kept && !error && errno == EEXIST;
#ifndef _WIN32
  // The mask belongs to the whole process, so it is restored before any of the returns below.
  umask(mask);
  if (kept) chmod(path.c_str(), 0600);
#endif
  // Another start made one first: that one is the player's.
  if (made_meanwhile) {
    if (files::read_bounded(path, kLongestKeyFile, files::ReadPart::kWhole, text) &&
        is_player_key(trimmed_line(text))) {
      return trimmed_line(text);
    }
    problem = no_key_in(shown);
    return std::nullopt;
  }
  if (!kept) {
    problem = tr("cannot keep a player key in %1: %2",
                 {shown, error ? error.message() : why_not_saved(path)});

    return std::nullopt;
  }
  return key;
}

}  // namespace host
