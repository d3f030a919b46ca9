/*
 * Finds the user's home and settings folders from the environment, with the password file as
 * fallback for home, and makes missing folders one path level at a time.
 */
#include "user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "run/settings_file.h"
#include "text/words.h"

namespace host {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string home_folder() {
  std::string home = environment("HOME");
  if (home.empty() || home[0] != '/') {  // a relative HOME is none, as a relative XDG_* is
    home.clear();
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) home = user->pw_dir;
  }
  return home;
}

std::string window_settings_path() {
  return settings_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

bool make_directories(const std::string& path, mode_t mode, std::string& error) {
  int failure = 0;
  // The search starts at 1 so that a leading slash is no step of its own: "/a/b" makes "/a", then
  // "/a/b", where npos makes substr take the whole path.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string step = path.substr(0, slash);
    if (!step.empty() && mkdir(step.c_str(), mode) != 0 && errno != EEXIST) {
      failure = errno;
      break;
    }
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  const bool found = stat(path.c_str(), &info) == 0;
  // What stands at the path decides, not mkdir: a plain file there also gives EEXIST, leaves
  // `failure` 0 and is reported as ENOTDIR.
  if (found && S_ISDIR(info.st_mode)) return true;
  // A link loop in the way: mkdir calls it EEXIST, stat says what it is.
  if (!found && errno == ELOOP) failure = ELOOP;
  error = tr("cannot make the folder %1: %2", {path, std::strerror(failure ? failure : ENOTDIR)});

  return false;
}

}  // namespace host
