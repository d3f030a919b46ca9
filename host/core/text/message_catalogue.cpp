#include "text/message_catalogue.h"

#include <cstdint>

namespace host {
namespace {

constexpr std::uint32_t kMagic = 0x950412de;

// The catalogue's words in the byte order its magic number tells.
struct Words {
  const unsigned char* bytes;
  std::size_t size;
  bool swapped;
  bool at(std::size_t offset, std::uint32_t& word) const {
    if (offset > size || size - offset < 4) return false;
    const unsigned char* b = bytes + offset;
    word = swapped ? (std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                      std::uint32_t{b[2]} << 8 | b[3])
                   : (std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 |
                      std::uint32_t{b[1]} << 8 | b[0]);
    return true;
  }
  // The string the table entry at `entry` names: its length, then its offset.
  bool text(std::size_t entry, std::string& out) const {
    std::uint32_t length = 0, offset = 0;
    if (!at(entry, length) || !at(entry + 4, offset)) return false;
    if (offset > size || size - offset <= length) return false;  // and its closing NUL
    out.assign(reinterpret_cast<const char*>(bytes) + offset, length);
    return true;
  }
};

}  // namespace

std::optional<MessageCatalogue> MessageCatalogue::read(const unsigned char* bytes, std::size_t size,
                                                       std::string& why) {
  Words words{bytes, size, false};
  std::uint32_t magic = 0, revision = 0, count = 0, originals = 0, translations = 0;
  if (!words.at(0, magic)) {
    why = "the message catalogue is too short to be one";
    return std::nullopt;
  }
  if (magic != kMagic) {  // written on a machine of the other byte order
    words.swapped = true;
    words.at(0, magic);
    if (magic != kMagic) {
      why = "the message catalogue does not start as msgfmt writes one";
      return std::nullopt;
    }
  }
  if (!words.at(4, revision) || !words.at(8, count) || !words.at(12, originals) ||
      !words.at(16, translations) || revision >> 16 > 1) {
    why = "the message catalogue's header is cut short or of an unknown revision";
    return std::nullopt;
  }
  MessageCatalogue catalogue;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string original, translation;
    if (!words.text(std::size_t{originals} + 8 * std::size_t{i}, original) ||
        !words.text(std::size_t{translations} + 8 * std::size_t{i}, translation)) {
      why = "the message catalogue's entry " + std::to_string(i) + " lies past its end";
      return std::nullopt;
    }
    // The header (the empty original) and plural forms (NUL-separated) are not looked up.
    if (original.empty() || original.find('\0') != std::string::npos) continue;
    catalogue.translations_.emplace(std::move(original), std::move(translation));
  }
  return catalogue;
}

const std::string* MessageCatalogue::find(const std::string& original) const {
  const auto found = translations_.find(original);
  return found == translations_.end() ? nullptr : &found->second;
}

}  // namespace host
