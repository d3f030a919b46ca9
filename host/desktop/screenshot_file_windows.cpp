// Where the window's screenshots go on Windows: the Pictures known folder, under a name that
// no earlier file has.
#include <shlobj.h>
#include <windows.h>

#include "files/utf16_windows.h"
#include "screenshot_file.h"
#include "screenshot_name.h"
#include "user_folders.h"

namespace host {

std::string pictures_directory() {
  wchar_t* path = nullptr;
  std::string folder;
  if (SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &path) == S_OK) {
    folder = utf8_from_utf16(path);
  }
  // Freed on failure as well, which the call asks of its user; a null pointer is fine here.
  CoTaskMemFree(path);
  if (folder.empty()) folder = home_folder();
  return folder.empty() ? "." : folder;
}

std::optional<std::string> claim_screenshot_path(const std::string& directory, std::time_t when,
                                                 std::string& error) {
  return claim_unused_name(directory, when, error, [](const std::string& path, bool& taken) {
    // CREATE_NEW tests for the name and makes the file in one step, so two programs cannot both
    // claim it.
    const HANDLE file = CreateFileW(utf16_from_utf8(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return std::string();
    }
    const DWORD why = GetLastError();
    // Only this error sends claim_unused_name on to the next number, from "-2" up; with another,
    // such as a denied folder, it stops at once and reports the text.
    taken = why == ERROR_FILE_EXISTS;
    return windows_error_text(why);
  });
}

}  // namespace host
