// Files in the current folder as DOS finds them, through Windows' wide-character API: names
// are UTF-8 and match regardless of case (the file system's own rule here). Only files on a
// disk count: a device name (NUL, CON, COM1, ...), a folder or a pipe is none.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos/dos_file_events.h"
#include "dos/dos_services.h"
#include "dos/utf16_windows.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

int errno_from(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// What a name opened with `handle` is: a file on a disk, a folder, or something else.
enum class Kind { kFile, kFolder, kOther };

Kind kind_of(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return Kind::kOther;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return Kind::kOther;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::kFolder : Kind::kFile;
}

// What stands under `path` now; false when nothing does (or it cannot be told).
bool something_at(const std::wstring& path, Kind& kind) {
  // No access asked for: it neither waits for nor disturbs a device, and a folder opens too.
  Handle handle(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) {
    const DWORD error = GetLastError();
    kind = Kind::kOther;
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
  }
  kind = kind_of(handle.get());
  return true;
}

// A save writes its new content to "<name>.new-XXXXXX" beside the file, created under a
// fresh name and held open for as long as its writer lives (with no sharing but delete, so
// nobody else opens it), then renames it over the file. A killed writer leaves its temporary
// file behind, closed; the next save removes such leftovers and never one that is in use.
constexpr const wchar_t* kTempMarker = L".new-";
constexpr std::size_t kTempSuffix = 6;

std::wstring folder_of(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash + 1);
}

std::wstring base_of(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

void remove_stale_temps(const std::wstring& target) {
  const std::wstring folder = folder_of(target);
  const std::wstring prefix = base_of(target) + kTempMarker;
  const std::wstring beside = folder == L"." ? L"" : folder;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((beside + prefix + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name.size() != prefix.size() + kTempSuffix ||
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      continue;
    }
    // Opened without sharing, so only a file nobody holds; removed when this handle closes.
    Handle stale(CreateFileW((beside + name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    (void)stale;
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// A fresh temporary file beside `target`, open for writing; invalid on failure.
HANDLE create_temp(const std::wstring& target, std::wstring& temp) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned long long seed = GetTickCount64() * 2654435761ull ^
                                    (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^
                                    (++counter * 40503u);
    std::wstring suffix;
    for (std::size_t i = 0; i < kTempSuffix; ++i) {
      suffix += L"abcdefghijklmnopqrstuvwxyz0123456789"[(seed >> (5 * i)) % 36];
    }
    temp = target + kTempMarker + suffix;
    const HANDLE handle = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return handle;
  }
  return INVALID_HANDLE_VALUE;
}

bool write_all(HANDLE handle, const void* data, std::size_t size) {
  auto at = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, at, chunk, &written, nullptr) || written == 0) return false;
    at += written;
    size -= written;
  }
  return true;
}

enum class Place { kReplace, kFreeOnly };

// Writes `size` bytes to a temporary file beside `target`, makes them durable and puts the
// file in `target`'s place (only where nothing is, for kFreeOnly: the rename itself refuses an
// existing name); on any failure nothing is left beside it.
bool write_in_place(const std::wstring& target, const void* data, std::size_t size, Place place) {
  remove_stale_temps(target);
  std::wstring temp;
  Handle file(create_temp(target, temp));
  if (!file.valid()) return false;
  bool ok = write_all(file.get(), data, size) && FlushFileBuffers(file.get());
  if (ok) {
    const DWORD flags =
        MOVEFILE_WRITE_THROUGH | (place == Place::kReplace ? MOVEFILE_REPLACE_EXISTING : 0);
    ok = MoveFileExW(temp.c_str(), target.c_str(), flags);
  }
  if (!ok) {
    // Removed as this handle closes, which it alone holds.
    FILE_DISPOSITION_INFO dispose{TRUE};
    SetFileInformationByHandle(file.get(), FileDispositionInfo, &dispose, sizeof dispose);
  }
  return ok;
}

// A target the save may take: a file on a disk, or nothing yet under the name.
bool takes_a_save(const std::wstring& path, bool& exists) {
  Kind kind = Kind::kOther;
  exists = something_at(path, kind);
  return !exists || kind == Kind::kFile;
}

}  // namespace

std::FILE* dos_fopen(const char* name, const char* mode) {
  if (!name || !mode || !std::strchr("rwa", mode[0])) {
    errno = EINVAL;
    return nullptr;
  }
  const std::wstring path = utf16_from_utf8(name);
  if (path.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  const bool update = std::strchr(mode, '+') != nullptr;
  DWORD access = mode[0] == 'r' ? GENERIC_READ : GENERIC_WRITE;
  if (update) access = GENERIC_READ | GENERIC_WRITE;
  // Opened without truncating: a name that is no file must lose nothing before it is judged.
  const DWORD disposition = mode[0] == 'r' ? OPEN_EXISTING : OPEN_ALWAYS;
  Handle handle(CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) {
    const DWORD error = GetLastError();
    Kind kind = Kind::kOther;
    errno = something_at(path, kind) && kind == Kind::kFolder ? EISDIR : errno_from(error);
    return nullptr;
  }
  if (const Kind kind = kind_of(handle.get()); kind != Kind::kFile) {
    errno = kind == Kind::kFolder ? EISDIR : ENODEV;
    return nullptr;
  }
  if (mode[0] == 'w' && !SetEndOfFile(handle.get())) {
    errno = errno_from(GetLastError());
    return nullptr;
  }
  // Bytes as they are, as on every other system the game runs on: no CR LF translation.
  int flags = _O_BINARY | (mode[0] == 'r' && !update ? _O_RDONLY : 0);
  if (mode[0] == 'a') flags |= _O_APPEND;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), flags);
  if (fd < 0) return nullptr;
  handle.release();
  std::string binary_mode = mode;
  if (!std::strchr(mode, 'b')) binary_mode += 'b';
  std::FILE* file = _fdopen(fd, binary_mode.c_str());
  if (!file) _close(fd);
  return file;
}

bool dos_replace_file(const char* name, const void* data, std::size_t size) {
  if (!name || (size > 0 && !data)) return false;
  const std::wstring target = utf16_from_utf8(name);
  bool exists = false;
  if (target.empty() || !takes_a_save(target, exists)) return false;
  return write_in_place(target, data, size, Place::kReplace) && dos_file_saved(name);
}

bool dos_create_file(const char* name, const void* data, std::size_t size) {
  if (!name || (size > 0 && !data)) return false;
  const std::wstring target = utf16_from_utf8(name);
  bool exists = false;
  if (target.empty() || !takes_a_save(target, exists) || exists) return false;  // never replaced
  return write_in_place(target, data, size, Place::kFreeOnly) && dos_file_saved(name);
}
