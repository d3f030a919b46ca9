// The UTF-8 byte-order mark that a text editor may write before a file's first line; the
// scripts, the replays, the settings and the best score file take it as nothing.
#pragma once

#include <string>

namespace host {

inline constexpr const char kByteOrderMark[] = "\xEF\xBB\xBF";

// `text` without a byte-order mark at its start.
inline std::string without_byte_order_mark(const std::string& text) {
  return text.rfind(kByteOrderMark, 0) == 0 ? text.substr(3) : text;
}

}  // namespace host
