// The game's folder on a POSIX desktop: ${XDG_DATA_HOME:-~/.local/share}/pemi2, made private
// to the user, and the title picture found beside the program through /proc/self/exe.
#include "game_folder_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "game_facts.h"
#include "text/words.h"
#include "user_folders.h"

namespace host {

namespace fs = std::filesystem;

const char* no_own_folder() { return tr("a home folder"); }

FolderFacts facts_here(const Options& options) {
  return {options.data_dir, holds_game_file("."), environment("XDG_DATA_HOME"), home_folder(),
          options.headless};
}

// The program's folder here is a system one (/usr/games), never a player's.
std::string take_over_left_best(const std::string&) { return {}; }

std::string own_game_folder(const FolderFacts& facts) {
  // A relative XDG_DATA_HOME is no valid one; the default takes its place.
  if (!facts.data_home.empty() && facts.data_home[0] == '/') return facts.data_home + "/pemi2";
  if (!facts.home.empty()) return facts.home + "/.local/share/pemi2";
  return {};
}

bool is_absolute_path(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string joined_path(const std::string& start, const std::string& path) {
  return start + "/" + path;
}

std::string normal_path(const std::string& path) {
  std::string normal = fs::path(path).lexically_normal().string();
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string current_folder(std::string& why) {
  std::error_code failed;
  const std::string here = fs::current_path(failed).string();
  if (failed) why = failed.message();
  return failed ? std::string() : here;
}

bool same_folder(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool enter_folder(const std::string& folder, std::string& error) {
  if (chdir(folder.c_str()) == 0) return true;
  error = tr("cannot enter %1: %2", {folder, std::strerror(errno)});

  return false;
}

// XDG's base directories are made private to the user.
bool make_game_folder(const std::string& folder, std::string& error) {
  return make_directories(folder, 0700, error);
}

std::string installed_picture(const std::string& installed_data) {
  if (installed_data.empty()) return {};
  fs::path folder = installed_data;
  if (folder.is_relative()) {
    std::error_code failed;
    const fs::path program = fs::read_symlink("/proc/self/exe", failed);
    if (failed) return {};
    folder = program.parent_path() / folder;
  }
  const fs::path picture = folder / TITLE_PICTURE_FILE;
  std::error_code failed;
  return fs::is_regular_file(picture, failed) ? picture.string() : std::string();
}

}  // namespace host
