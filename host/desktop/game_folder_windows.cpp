// The game's folder as a Windows game keeps it: --data-dir, the current folder when it holds
// the game's files, else the Saved Games known folder's pemi2 (%APPDATA%\pemi2 where there is
// none). FolderFacts' data_home is the Saved Games folder here, its home %APPDATA%.
#include <shlobj.h>
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "files/utf16_windows.h"
#include "game_folder.h"
#include "user_folders.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Going through u8string makes the path read the bytes as UTF-8; a path built from a plain char
// string would read them in the system's code page and garble names outside ASCII.
fs::path path_of(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string known_folder(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  std::string folder;
  if (SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path) == S_OK)
    folder = utf8_from_utf16(path);
  CoTaskMemFree(path);
  return folder;
}

bool holds_entry(const std::string& directory, const wchar_t* name) {
  const fs::path entry = path_of(directory) / name;
  return GetFileAttributesW(entry.c_str()) != INVALID_FILE_ATTRIBUTES;  // names match in any case
}

// The program's own folder, from which the installed title picture is found.
fs::path program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A path that fits gives a length without its terminator, so below the buffer's size; a
    // cut-off one gives the size itself. The buffer then doubles, 260 to 520 and so on, and the
    // call is repeated.
    if (length < path.size()) {
      path.resize(length);
      return fs::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

// Copies the installed title picture into `folder` unless one is there already, under
// another name first, so a picture is there whole or not at all.
void place_picture(const std::string& folder, const std::string& installed_data) {
  if (holds_entry(folder, L"qx2.pi")) return;
  const fs::path source = program_folder() / path_of(installed_data) / L"qx2.pi";
  std::error_code failed;
  if (!fs::is_regular_file(source, failed)) return;
  const fs::path partial = path_of(folder) / L"qx2.pi.copying";
  if (CopyFileW(source.c_str(), partial.c_str(), FALSE) &&
      !MoveFileExW(partial.c_str(), (path_of(folder) / L"qx2.pi").c_str(),
                   MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(partial.c_str());
  }
}

bool is_absolute(const std::string& path) { return path_of(path).is_absolute(); }

std::string current_folder() {
  std::error_code failed;
  const fs::path here = fs::current_path(failed);
  return failed ? std::string() : utf8_of(here);
}

FolderFacts facts_here(const Options& options) {
  std::string own = known_folder(FOLDERID_SavedGames);
  return {options.data_dir, holds_game_file("."), own, environment("APPDATA"), options.headless};
}

}  // namespace

std::optional<GameFolder> choose_game_folder(const FolderFacts& facts, std::string& error) {
  if (!facts.named.empty()) return GameFolder{FolderKind::kNamed, facts.named};
  // A headless run is a script's, a test's or a bot's: the player's own best is not its to
  // create or replace.
  if (facts.here_has_game_file || facts.headless) return GameFolder{FolderKind::kHere, {}};
  if (!facts.data_home.empty()) return GameFolder{FolderKind::kOwn, facts.data_home + "\\pemi2"};
  if (!facts.home.empty()) return GameFolder{FolderKind::kOwn, facts.home + "\\pemi2"};
  error =
      "no folder to play in: neither the current folder holds qx2.pi or PEMI2.DAT, nor is "
      "there a Saved Games or application data folder (give --data-dir=DIR)";
  return std::nullopt;
}

bool holds_game_file(const std::string& directory) {
  return holds_entry(directory, L"qx2.pi") || holds_entry(directory, L"PEMI2.DAT");
}

std::string from_start(const std::string& start, const std::string& path) {
  if (path.empty() || path == "-" || is_absolute(path)) return path;
  return utf8_of(path_of(start) / path_of(path));
}

std::string game_folder_for_help(const Options& options) {
  std::string error;
  const auto folder = choose_game_folder(facts_here(options), error);
  if (!folder) return "Started here, it would not play: " + error + ".";
  if (folder->kind == FolderKind::kHere) return "Started here, it plays in the current folder.";
  return "Started here, it plays in " +
         utf8_of(path_of(from_start(current_folder(), folder->path)).lexically_normal()) + ".";
}

std::optional<std::string> enter_game_folder(Options& options, const std::string& installed_data,
                                             std::string& error) {
  const auto folder = choose_game_folder(facts_here(options), error);
  if (!folder) return std::nullopt;
  if (folder->kind == FolderKind::kHere) return std::string();
  if (!make_directories(folder->path, 0, error)) return std::nullopt;
  if (folder->kind == FolderKind::kOwn) place_picture(folder->path, installed_data);
  const std::string start = current_folder();
  if (start.empty()) {
    error = "cannot tell the current folder, so cannot move to " + folder->path;
    return std::nullopt;
  }
  for (std::string* path : {&options.input_path, &options.frame_log_path, &options.record_path}) {
    *path = from_start(start, *path);
  }
  for (Screenshot& shot : options.screenshots) shot.path = from_start(start, shot.path);
  const fs::path target = path_of(from_start(start, folder->path)).lexically_normal();
  if (!SetCurrentDirectoryW(target.c_str())) {
    error = "cannot enter " + folder->path + ": " + windows_error_text(GetLastError());
    return std::nullopt;
  }
  return "playing in " + utf8_of(target);
}

}  // namespace host
