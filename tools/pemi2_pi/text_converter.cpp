/*
 * Wraps one iconv descriptor, opened for a single direction and held until destruction, that
 * converts one character per call.
 */
#include "text_converter.h"

#include <iconv.h>

#include <stdexcept>

#include "text/words.h"

namespace pemi2_pi {

TextConverter::TextConverter(Direction direction) : direction_(direction) {
  const char* to = direction == kUtf8ToCp932 ? "CP932" : "UTF-8";
  const char* from = direction == kUtf8ToCp932 ? "UTF-8" : "CP932";
  const iconv_t cd = iconv_open(to, from);
  // iconv_open reports failure as -1, not null. Throwing here also means the destructor never
  // closes that value.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(host::tr("iconv cannot convert from %1 to %2", {from, to}));
  }
  state_ = cd;
}

TextConverter::~TextConverter() { iconv_close(static_cast<iconv_t>(state_)); }

bool TextConverter::convert(const std::string& in, std::string& out) {
  const auto cd = static_cast<iconv_t>(state_);
  // Resets the conversion state, so that nothing carries over from an earlier failed call.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buffer[16];
  char* in_at = const_cast<char*>(in.data());
  std::size_t in_left = in.size();
  char* out_at = buffer;
  std::size_t out_left = sizeof buffer;
  // Input left over or too long for the buffer fails as well, and `out` is then unchanged.
  if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
      in_left != 0) {
    return false;
  }
  out.append(buffer, static_cast<std::size_t>(out_at - buffer));
  return true;
}

}  // namespace pemi2_pi
