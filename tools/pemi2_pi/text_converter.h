// One conversion direction between UTF-8 and CP932, one character at a time, so a failure
// names it: iconv's on POSIX (text_converter.cpp), the system's code page 932 on Windows
// (text_converter_windows.cpp).
#pragma once

#include <string>

namespace pemi2_pi {

class TextConverter {
 public:
  enum Direction { kUtf8ToCp932, kCp932ToUtf8 };
  explicit TextConverter(Direction direction);  // throws std::runtime_error when unavailable
  ~TextConverter();
  TextConverter(const TextConverter&) = delete;
  TextConverter& operator=(const TextConverter&) = delete;

  // Appends `in` converted to `out`; false when it has no form there.
  bool convert(const std::string& in, std::string& out);

 private:
  Direction direction_;
  void* state_ = nullptr;
};

}  // namespace pemi2_pi
