#include "run/save_failure.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace host {

namespace fs = std::filesystem;

std::string why_not_saved(const std::string& path) {
  const int error = errno;
  if (error != EISDIR && error != ENODEV) return std::strerror(error);
  // The path is UTF-8 on every system, Windows included; a link is judged by its end.
  std::error_code unknown;
  const fs::file_type type =
      fs::status(fs::path(std::u8string(path.begin(), path.end())), unknown).type();
  const char* what = "something that is not a regular file";
  switch (type) {
    case fs::file_type::directory:
      what = "a folder";
      break;
    case fs::file_type::fifo:
      what = "a FIFO";
      break;
    case fs::file_type::socket:
      what = "a socket";
      break;
    case fs::file_type::block:
    case fs::file_type::character:
      what = "a device";
      break;
    default:
      break;
  }
  return std::string(what) + " is there, not a regular file, so nothing was written";
}

}  // namespace host
