#include "run/save_failure.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "text/words.h"

namespace host {

namespace fs = std::filesystem;

std::string why_not_saved(const std::string& path) {
  const int error = errno;
  if (error != EISDIR && error != ENODEV) return std::strerror(error);
  // The path is UTF-8 on every system, Windows included; a link is judged by its end.
  std::error_code unknown;
  const fs::file_type type =
      fs::status(fs::path(std::u8string(path.begin(), path.end())), unknown).type();
  // Whole sentences, so that a translation may say each as its language does.
  switch (type) {
    case fs::file_type::directory:
      return tr("a folder is there, not a regular file, so nothing was written");
    case fs::file_type::fifo:
      return tr("a FIFO is there, not a regular file, so nothing was written");
    case fs::file_type::socket:
      return tr("a socket is there, not a regular file, so nothing was written");
    case fs::file_type::block:
    case fs::file_type::character:
      return tr("a device is there, not a regular file, so nothing was written");
    default:
      return tr("something that is not a regular file is there, so nothing was written");
  }
}

}  // namespace host
