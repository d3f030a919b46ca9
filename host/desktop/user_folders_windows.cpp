// The user's folders as Windows names them: the environment and paths through the
// wide-character API, in UTF-8.
#include <windows.h>

#include <filesystem>
#include <system_error>

#include "files/utf16_windows.h"
#include "run/settings_file.h"
#include "text/words.h"
#include "user_folders.h"

namespace host {

std::string environment(const char* name) {
  const std::wstring wide_name = utf16_from_utf8(name);
  // Without a buffer the call returns the size needed, the closing NUL included; 0 means there is
  // nothing to read.
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  // On success the length leaves out the NUL and so is below `size`; a value that grew between the
  // two calls returns a larger size and is dropped as empty.
  value.resize(length < size ? length : 0);
  return utf8_from_utf16(value);
}

std::string home_folder() { return environment("USERPROFILE"); }

std::string window_settings_path() { return windows_settings_path(environment("APPDATA").c_str()); }

bool make_directories(const std::string& path, mode_t, std::string& error) {
  namespace fs = std::filesystem;
  // As char8_t the bytes are taken for UTF-8; plain char would be read in the system's code page.
  const fs::path folder(std::u8string(path.begin(), path.end()));
  std::error_code failed;
  fs::create_directories(folder, failed);
  // This overwrites `failed`, so only the folder's presence afterwards counts.
  if (fs::is_directory(folder, failed)) return true;
  error = tr("cannot make the folder %1: %2", {path, windows_error_text(ERROR_PATH_NOT_FOUND)});

  return false;
}

}  // namespace host
