#include "screenshot_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

std::string screenshot_directory(const char* pictures_dir) {
  return pictures_dir && *pictures_dir ? pictures_dir : ".";
}

std::optional<std::string> claim_screenshot_path(const std::string& directory, std::time_t when,
                                                 std::string& error) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string stem = directory + "/pemi2-" + stamp;
  constexpr int kTries = 1000;
  for (int n = 1; n <= kTries; ++n) {
    const std::string path = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".png";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != EEXIST) {
      error = "cannot create " + path + ": " + std::strerror(errno);
      return std::nullopt;
    }
  }
  error = "no free screenshot name left for " + stem;
  return std::nullopt;
}

}  // namespace host
