#include "game_folder.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "user_folders.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPicture = "qx2.pi";
constexpr const char* kScore = "PEMI2.DAT";

// The entry of `directory` whose name is `name` in any case; empty when there is none.
std::string entry_named(const std::string& directory, const char* name) {
  std::error_code failed;
  for (fs::directory_iterator it(directory, failed), end; !failed && it != end;
       it.increment(failed)) {
    const std::string entry = it->path().filename().string();
    if (strcasecmp(entry.c_str(), name) == 0) return entry;
  }
  return {};
}

bool same_folder(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The title picture that was installed with the program, or empty when there is none.
std::string installed_picture(const std::string& installed_data) {
  if (installed_data.empty()) return {};
  fs::path folder = installed_data;
  if (folder.is_relative()) {
    std::error_code failed;
    const fs::path program = fs::read_symlink("/proc/self/exe", failed);
    if (failed) return {};
    folder = program.parent_path() / folder;
  }
  const fs::path picture = folder / kPicture;
  std::error_code failed;
  return fs::is_regular_file(picture, failed) ? picture.string() : std::string();
}

// Copies the installed title picture into `folder` unless one is there already. A copy
// under another name first, so a picture is there whole or not at all.
void place_picture(const std::string& folder, const std::string& installed_data) {
  if (!entry_named(folder, kPicture).empty()) return;
  const std::string source = installed_picture(installed_data);
  if (source.empty()) return;
  const fs::path target = fs::path(folder) / kPicture;
  const fs::path partial = fs::path(folder) / (std::string(kPicture) + ".copying");
  std::error_code failed;
  fs::copy_file(source, partial, fs::copy_options::overwrite_existing, failed);
  if (!failed) fs::rename(partial, target, failed);
  if (failed) fs::remove(partial, failed);
}

// A folder as the user is told of it: from `start` (unless empty), without "." or "..".
std::string shown(const std::string& start, const std::string& folder) {
  std::string path =
      fs::path(start.empty() ? folder : from_start(start, folder)).lexically_normal().string();
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

FolderFacts facts_here(const Options& options) {
  return {options.data_dir, holds_game_file("."), environment("XDG_DATA_HOME"), home_folder(),
          options.headless};
}

}  // namespace

std::optional<GameFolder> choose_game_folder(const FolderFacts& facts, std::string& error) {
  if (!facts.named.empty()) return GameFolder{FolderKind::kNamed, facts.named};
  // A headless run is a script's, a test's or a bot's: the player's own best is not its to
  // create or replace.
  if (facts.here_has_game_file || facts.headless) return GameFolder{FolderKind::kHere, {}};
  // A relative XDG_DATA_HOME is no valid one; the default takes its place.
  if (!facts.data_home.empty() && facts.data_home[0] == '/') {
    return GameFolder{FolderKind::kOwn, facts.data_home + "/pemi2"};
  }
  if (!facts.home.empty()) return GameFolder{FolderKind::kOwn, facts.home + "/.local/share/pemi2"};
  error =
      "no folder to play in: neither the current folder holds qx2.pi or PEMI2.DAT, nor is "
      "there a home folder (give --data-dir=DIR)";
  return std::nullopt;
}

bool holds_game_file(const std::string& directory) {
  return !entry_named(directory, kPicture).empty() || !entry_named(directory, kScore).empty();
}

std::string from_start(const std::string& start, const std::string& path) {
  if (path.empty() || path == "-" || path[0] == '/') return path;
  return start + "/" + path;
}

std::string game_folder_for_help(const Options& options) {
  std::string error;
  const auto folder = choose_game_folder(facts_here(options), error);
  if (!folder) return "Started here, it would not play: " + error + ".";
  if (folder->kind == FolderKind::kHere) return "Started here, it plays in the current folder.";
  std::error_code failed;
  const std::string start = fs::current_path(failed).string();
  return "Started here, it plays in " + shown(failed ? "" : start, folder->path) + ".";
}

std::optional<std::string> enter_game_folder(Options& options, const std::string& installed_data,
                                             std::string& error) {
  const auto folder = choose_game_folder(facts_here(options), error);
  if (!folder) return std::nullopt;
  if (folder->kind == FolderKind::kHere) return std::string();
  // XDG's base directories are made private to the user.
  if (!make_directories(folder->path, 0700, error)) return std::nullopt;
  if (folder->kind == FolderKind::kOwn) place_picture(folder->path, installed_data);
  if (same_folder(folder->path, ".")) return std::string();

  std::error_code failed;
  const std::string start = fs::current_path(failed).string();
  if (failed) {
    error = "cannot tell the current folder (" + failed.message() + "), so cannot move to " +
            folder->path;
    return std::nullopt;
  }
  for (std::string* path : {&options.input_path, &options.frame_log_path, &options.record_path,
                            &options.make_replay_path, &options.verify_path}) {
    *path = from_start(start, *path);
  }
  for (Screenshot& shot : options.screenshots) shot.path = from_start(start, shot.path);
  const std::string where = shown(start, folder->path);
  if (chdir(folder->path.c_str()) != 0) {
    error = "cannot enter " + folder->path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return "playing in " + where;
}

}  // namespace host
