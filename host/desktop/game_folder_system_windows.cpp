// The game's folder as a Windows game keeps it: the Saved Games known folder's pemi2
// (%APPDATA%\pemi2 where there is none), the title picture found beside pemi2.exe. FolderFacts'
// data_home is the Saved Games folder here, its home %APPDATA%. Paths are UTF-8 throughout.
// The current folder never counts as the player's: started by a double-click in an unzipped
// folder or from the Start menu, it is the program's own, which ships qx2.pi; one player
// would have a best score in each.
#include <shlobj.h>
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "files/durable_file.h"
#include "files/utf16_windows.h"
#include "game_facts.h"
#include "game_folder_system.h"
#include "replay/replay_file.h"
#include "text/words.h"
#include "user_folders.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Far more than any best score file the game writes or reads.
constexpr std::size_t kLargestBestFile = std::size_t{1} << 20;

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
  if (SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path) == S_OK) {
    folder = utf8_from_utf16(path);
  }
  CoTaskMemFree(path);
  return folder;
}

// The program's own folder, from which the installed title picture is found.
fs::path program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return fs::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

const char* no_own_folder() { return tr("a Saved Games or application data folder"); }

FolderFacts facts_here(const Options& options) {
  return {options.data_dir, false, known_folder(FOLDERID_SavedGames), environment("APPDATA"),
          options.headless};
}

std::string take_over_left_best(const std::string& folder) {
  const fs::path beside = program_folder();
  if (beside.empty() || holds_entry(folder, BEST_SCORE_FILE) ||
      !holds_entry(utf8_of(beside), BEST_SCORE_FILE)) {
    return {};
  }
  std::string best;
  if (!files::read_bounded(utf8_of(beside / path_of(BEST_SCORE_FILE)), kLargestBestFile,
                           files::ReadPart::kWhole, best) ||
      !files::write_and_rename(folder + "\\" + BEST_SCORE_FILE, best.data(), best.size(),
                               files::Place::kFreeOnly)) {
    return {};
  }
  // The best game's replay goes with it where there is one, so that the two still agree.
  std::string replay;
  const fs::path best_replay = beside / L"replays" / L"best.pemi2replay";
  std::string ignored;
  if (files::read_bounded(utf8_of(best_replay), kLongestReplay, files::ReadPart::kWhole, replay) &&
      make_directories(folder + "\\replays", 0, ignored)) {
    files::write_and_rename(folder + "\\replays\\best.pemi2replay", replay.data(), replay.size(),
                            files::Place::kFreeOnly);
  }
  // Told as the game shows it: "4567", not "4567.000000".
  std::string score = best_score_text(best);
  const std::size_t point = score.find('.');
  if (point != std::string::npos && score.find_first_not_of('0', point + 1) == std::string::npos) {
    score.erase(point);
  }
  return tr("took over the best score %1 kept beside the program in %2", {score, utf8_of(beside)});
}

std::string own_game_folder(const FolderFacts& facts) {
  if (!facts.data_home.empty()) return facts.data_home + "\\pemi2";
  if (!facts.home.empty()) return facts.home + "\\pemi2";
  return {};
}

bool is_absolute_path(const std::string& path) { return path_of(path).is_absolute(); }

std::string joined_path(const std::string& start, const std::string& path) {
  return utf8_of(path_of(start) / path_of(path));
}

std::string normal_path(const std::string& path) {
  std::string normal = utf8_of(path_of(path).lexically_normal());
  if (normal.size() > 3 && (normal.back() == '\\' || normal.back() == '/')) normal.pop_back();
  return normal;
}

std::string current_folder(std::string& why) {
  std::error_code failed;
  const fs::path here = fs::current_path(failed);
  if (failed) why = failed.message();
  return failed ? std::string() : utf8_of(here);
}

bool same_folder(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION info[2]{};
  const std::string* paths[] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    const HANDLE folder = CreateFileW(utf16_from_utf8(*paths[i]).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    const bool told = GetFileInformationByHandle(folder, &info[i]);
    CloseHandle(folder);
    if (!told) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
         info[0].nFileIndexLow == info[1].nFileIndexLow;
}

bool enter_folder(const std::string& folder, std::string& error) {
  if (SetCurrentDirectoryW(path_of(folder).lexically_normal().c_str())) return true;
  error = tr("cannot enter %1: %2", {folder, windows_error_text(GetLastError())});

  return false;
}

// The user's own folders are private to the user already.
bool make_game_folder(const std::string& folder, std::string& error) {
  return make_directories(folder, 0, error);
}

std::string installed_picture(const std::string& installed_data) {
  const fs::path folder = program_folder();
  if (folder.empty()) return {};
  const fs::path picture =
      (folder / path_of(installed_data) / path_of(TITLE_PICTURE_FILE)).lexically_normal();
  std::error_code failed;
  return fs::is_regular_file(picture, failed) ? utf8_of(picture) : std::string();
}

}  // namespace host
