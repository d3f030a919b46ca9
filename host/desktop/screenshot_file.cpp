#include "screenshot_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "dos/dos_services.h"
#include "screenshot_name.h"
#include "user_folders.h"

namespace host {

namespace {

// One shell word of the file's form from `text`: double-quoted (where a backslash escapes
// $ ` " and itself) or bare (where it escapes any character), "$HOME" only at its start.
// Whatever else a shell would expand makes it no value of the file's.
std::optional<std::string> user_dir_value(const std::string& text, const std::string& home) {
  std::size_t at = 0;
  const bool quoted = !text.empty() && text[0] == '"';
  if (quoted) ++at;
  std::string value;
  if (text.compare(at, 5, "$HOME") == 0 &&
      (at + 5 == text.size() || std::strchr("/\" \t", text[at + 5]))) {
    if (home.empty()) return std::nullopt;
    value = home;
    at += 5;
  }
  const bool from_home = !value.empty();
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (quoted ? c == '"' : (c == ' ' || c == '\t')) break;
    if (c == '$' || c == '`' || (!quoted && (c == '"' || c == '\''))) return std::nullopt;
    if (c == '\\' && at + 1 < text.size() && (!quoted || std::strchr("$`\"\\", text[at + 1]))) {
      value += text[++at];
    } else {
      value += c;
    }
  }
  if (quoted && at == text.size()) return std::nullopt;  // no closing quote
  const std::size_t rest = text.find_first_not_of(" \t", quoted ? at + 1 : at);
  if (rest != std::string::npos && text[rest] != '#') return std::nullopt;
  if (!from_home && (value.empty() || value[0] != '/')) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> user_dir(const std::string& user_dirs_text, const std::string& name,
                                    const std::string& home) {
  const std::string key = "XDG_" + name + "_DIR=";
  std::optional<std::string> found;
  std::istringstream lines(user_dirs_text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0) continue;
    // As when the shell reads the file, the last assignment counts.
    if (auto value = user_dir_value(line.substr(at + key.size()), home)) found = std::move(value);
  }
  return found;
}

std::string pictures_directory(const std::string& from_environment,
                               const std::optional<std::string>& from_user_dirs,
                               const std::string& home) {
  if (!from_environment.empty()) return from_environment;
  if (from_user_dirs) return *from_user_dirs;
  return home.empty() ? "." : home;
}

std::string pictures_directory() {
  const std::string home = home_folder();
  std::string config = environment("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home.empty() ? "" : home + "/.config";
  std::optional<std::string> from_user_dirs;
  if (!config.empty()) {
    // Read as the game reads its own files: a FIFO or device there is no file and cannot
    // hold the window up, and a huge one is read only as far as any such file goes.
    constexpr std::size_t kUserDirsLimit = 64 * 1024;
    std::string text;
    if (dos_read_file((config + "/user-dirs.dirs").c_str(), kUserDirsLimit, DosRead::kStart,
                      text)) {
      from_user_dirs = user_dir(text, "PICTURES", home);
    }
  }
  std::string folder = pictures_directory(environment("XDG_PICTURES_DIR"), from_user_dirs, home);
  if (folder[0] != '/') {  // the message names the file in full
    std::error_code failed;
    const auto absolute = std::filesystem::absolute(folder, failed);
    if (!failed) folder = absolute.lexically_normal().string();
  }
  return folder;
}

std::optional<std::string> claim_screenshot_path(const std::string& directory, std::time_t when,
                                                 std::string& error) {
  return claim_unused_name(directory, when, error, [](const std::string& path, bool& taken) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      return std::string();
    }
    taken = errno == EEXIST;
    return std::string(std::strerror(errno));
  });
}

}  // namespace host
