#include <windows.h>

#include "text_converter.h"

namespace pemi2_pi {
namespace {

constexpr UINT kCp932 = 932;

// `in` in code page `from` as UTF-16; empty when it is no valid text there.
std::wstring wide(UINT from, const std::string& in) {
  wchar_t buffer[8];
  const int length = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(),
                                         static_cast<int>(in.size()), buffer, 8);
  return std::wstring(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

}  // namespace

TextConverter::TextConverter(Direction direction) : direction_(direction) {}

TextConverter::~TextConverter() = default;

bool TextConverter::convert(const std::string& in, std::string& out) {
  const std::wstring text = wide(direction_ == kUtf8ToCp932 ? CP_UTF8 : kCp932, in);
  if (text.empty()) return false;
  char buffer[16];
  BOOL lossy = FALSE;
  const bool to_cp932 = direction_ == kUtf8ToCp932;
  // No "best fit": a character without its own form fails, as iconv's does.
  const int length = WideCharToMultiByte(
      to_cp932 ? kCp932 : CP_UTF8, to_cp932 ? WC_NO_BEST_FIT_CHARS : 0, text.data(),
      static_cast<int>(text.size()), buffer, sizeof buffer, nullptr, to_cp932 ? &lossy : nullptr);
  if (length <= 0 || lossy) return false;
  out.append(buffer, static_cast<std::size_t>(length));
  return true;
}

}  // namespace pemi2_pi
