#include "png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "text/words.h"

namespace host {
namespace {

// libpng's own handler would print its message; the caller says what went wrong instead.
// The reason is what the system said of the write that failed.
struct WriteFault {
  int error_number = 0;
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp /*message*/) {
  static_cast<WriteFault*>(png_get_error_ptr(png))->error_number = errno;
  png_longjmp(png, 1);
}

void on_png_warning(png_structp /*png*/, png_const_charp /*message*/) {}

std::string reason(int error_number) {
  return error_number ? std::strerror(error_number) : tr("the PNG library failed");
}

}  // namespace

bool write_png_rgb(const std::string& path, const std::uint8_t* rgb, int width, int height,
                   std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = tr("cannot create %1: %2", {path, std::strerror(errno)});
    return false;
  }
  WriteFault fault;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &fault, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    error = tr("out of memory writing %1", {path});
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    error = tr("cannot write %1: %2", {path, reason(fault.error_number)});
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // No time stamp or other chunk that would vary: the same picture gives the same bytes.
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The data may sit in the buffer until the close: only its success says the file is whole.
  const bool flushed = std::fflush(file) == 0;
  const int flush_error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!flushed || !closed) {
    error = tr("cannot write %1: %2", {path, std::strerror(flushed ? errno : flush_error)});

    return false;
  }
  return true;
}

}  // namespace host
