// Files that survive a failure at any moment, through Windows' wide-character API: paths are
// UTF-8, and only a file on a disk counts (a device name such as NUL, CON or COM1, a folder
// or a pipe is none). A save goes through a temporary file beside the target that is flushed
// and moved into place with MOVEFILE_WRITE_THROUGH, under a named mutex for the folder.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "files/durable_file.h"
#include "files/file_reader.h"
#include "files/utf16_windows.h"

namespace files {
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
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// False with errno set from the last error: the tail of every failed call.
bool failed() {
  errno = errno_from(GetLastError());
  return false;
}

// The wide form of a UTF-8 path; false (ENOENT) for text that is no UTF-8, which names nothing.
bool wide(const std::string& path, std::wstring& out) {
  out = utf16_from_utf8(path);
  if (!out.empty()) return true;
  errno = ENOENT;
  return false;
}

Kind kind_of(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return Kind::kOther;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return Kind::kOther;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::kFolder : Kind::kFile;
}

// A handle on a file on a disk, or invalid with errno set (EISDIR, ENODEV, ...).
HANDLE open_file(const std::wstring& path, DWORD access, DWORD disposition) {
  Handle handle(CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) {
    const DWORD error = GetLastError();
    errno = kind_at(utf8_from_utf16(path)) == Kind::kFolder ? EISDIR : errno_from(error);
    return INVALID_HANDLE_VALUE;
  }
  if (const Kind kind = kind_of(handle.get()); kind != Kind::kFile) {
    errno = kind == Kind::kFolder ? EISDIR : ENODEV;
    return INVALID_HANDLE_VALUE;
  }
  return handle.release();
}

bool write_all(HANDLE handle, const void* data, std::size_t size) {
  auto at = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, at, chunk, &written, nullptr) || written == 0) return failed();
    at += written;
    size -= written;
  }
  return true;
}

// A save writes its new content to "<name>.new-XXXXXX" beside the file, created under a
// fresh name and held open for as long as its writer lives (sharing nothing but delete, so
// nobody else opens it), then moves it over the file. A killed writer leaves its temporary
// file behind, closed; the next save removes such leftovers and never one that is in use.
constexpr const char* kTempMarker = ".new-";
constexpr std::size_t kTempSuffix = 6;

std::string base_of(const std::string& path) {
  const auto slash = last_separator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string beside(const std::string& target, const std::string& name) {
  const auto slash = last_separator(target);
  return slash == std::string::npos ? name : target.substr(0, slash + 1) + name;
}

std::string temp_prefix(const std::string& target) {
  const std::string full =
      base_of(with_suffix(target, kTempMarker + std::string(kTempSuffix, 'X')));
  return full.substr(0, full.size() - kTempSuffix);
}

// Removes the files that `pattern` (a path whose last name holds a '*') finds and
// `is_stale_name` accepts, where nobody holds them.
template <typename Accept>
void remove_stale_temps_in(const std::string& pattern_path, const Accept& is_stale_name) {
  std::wstring pattern;
  if (!wide(pattern_path, pattern)) return;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = utf8_from_utf16(found.cFileName);
    if (!is_stale_name(name) ||
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      continue;
    }
    // Opened sharing nothing, so only a file nobody holds; removed as this handle closes.
    std::wstring path;
    if (!wide(beside(pattern_path, name), path)) continue;
    Handle stale(CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    (void)stale;
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

void remove_stale_temps(const std::string& target) {
  const std::string prefix = temp_prefix(target);
  remove_stale_temps_in(beside(target, prefix + "*"), [&](const std::string& name) {
    return name.size() == prefix.size() + kTempSuffix &&
           name.compare(0, prefix.size(), prefix) == 0;
  });
}

// A fresh temporary file beside `target`, open for writing; invalid (errno set) on failure.
HANDLE create_temp(const std::string& target, std::wstring& temp) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned long long seed = GetTickCount64() * 2654435761ull ^
                                    (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^
                                    (++counter * 40503u);
    std::string suffix;
    for (std::size_t i = 0; i < kTempSuffix; ++i) {
      suffix += "abcdefghijklmnopqrstuvwxyz0123456789"[(seed >> (5 * i)) % 36];
    }
    if (!wide(with_suffix(target, kTempMarker + suffix), temp)) return INVALID_HANDLE_VALUE;
    const HANDLE handle = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    if (GetLastError() != ERROR_FILE_EXISTS) {
      failed();
      return INVALID_HANDLE_VALUE;
    }
  }
  errno = EEXIST;
  return INVALID_HANDLE_VALUE;
}

// MoveFileExW, again for up to about a second while another program (a reader of the file,
// a virus scanner, an indexer) holds the name open for a moment; false with errno set.
bool move_file(const std::wstring& from, const std::wstring& to, DWORD flags) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 100) {
      errno = errno_from(error);
      return false;
    }
    Sleep(10);
  }
}

// Removed as the handle closes, which it alone holds.
void dispose(HANDLE handle) {
  FILE_DISPOSITION_INFO info{TRUE};
  SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof info);
}

}  // namespace

std::size_t last_separator(const std::string& path) { return path.find_last_of("/\\"); }

// Windows' links are rare and need rights to make; a name is taken as it stands.
bool final_target(const std::string& path, std::string& target) {
  target = path;
  return true;
}

Kind kind_at(const std::string& path) {
  std::wstring name;
  if (!wide(path, name)) return Kind::kMissing;
  // No access asked for: it neither waits for nor disturbs a device, and a folder opens too.
  Handle handle(CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Kind::kMissing;
    errno = errno_from(error);
    return Kind::kOther;
  }
  return kind_of(handle.get());
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  std::wstring pattern;
  if (!wide(folder + "/*", pattern)) return names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = utf8_from_utf16(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::tm local_time(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

std::FILE* open_stream(const std::string& path, const char* mode) {
  if (!mode || !std::strchr("rwa", mode[0])) {
    errno = EINVAL;
    return nullptr;
  }
  std::wstring name;
  if (!wide(path, name)) return nullptr;
  const bool update = std::strchr(mode, '+') != nullptr;
  DWORD access = mode[0] == 'r' ? GENERIC_READ : GENERIC_WRITE;
  if (update) access = GENERIC_READ | GENERIC_WRITE;
  // Opened without truncating: a name that is no file must lose nothing before it is judged.
  Handle handle(open_file(name, access, mode[0] == 'r' ? OPEN_EXISTING : OPEN_ALWAYS));
  if (!handle.valid()) return nullptr;
  if (mode[0] == 'w' && !SetEndOfFile(handle.get())) {
    failed();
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

FileReader::FileReader(const std::string& path) {
  std::wstring name;
  if (!wide(path, name)) return;
  handle_ = reinterpret_cast<std::intptr_t>(open_file(name, GENERIC_READ, OPEN_EXISTING));
}

FileReader::~FileReader() {
  if (opened()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool FileReader::size(std::uint64_t& bytes) const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return false;
  bytes = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

long long FileReader::read(char* into, std::size_t most) {
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), into, static_cast<DWORD>(most), &got, nullptr)) {
    failed();
    return -1;
  }
  return got;
}

bool is_read_only(const std::string& target) {
  std::wstring name;
  if (!wide(target, name)) return false;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool move_into_free_place(const std::string& from, const std::string& to) {
  std::wstring source, target;
  if (!wide(from, source) || !wide(to, target)) return false;
  // Without MOVEFILE_REPLACE_EXISTING the move itself refuses a name that is taken.
  return move_file(source, target, MOVEFILE_WRITE_THROUGH);
}

// MOVEFILE_WRITE_THROUGH has made the move durable before it returned.
void sync_directory(const std::string&) {}

void remove_stale_saves(const std::string& folder,
                        const std::function<bool(const std::string&)>& saved_name) {
  const std::size_t tail = std::strlen(kTempMarker) + kTempSuffix;
  remove_stale_temps_in(folder + "/*" + kTempMarker + "*", [&](const std::string& name) {
    return name.size() > tail &&
           name.compare(name.size() - tail, std::strlen(kTempMarker), kTempMarker) == 0 &&
           saved_name(name.substr(0, name.size() - tail));
  });
}

bool write_and_rename(const std::string& path, const void* data, std::size_t size, Place place) {
  std::string target = path;
  if (place == Place::kReplace && !save_target(path, target)) return false;
  std::wstring name;
  if (!wide(target, name)) return false;
  remove_stale_temps(target);
  std::wstring temp_name;
  Handle temp(create_temp(target, temp_name));
  if (!temp.valid()) {
    // A folder that takes no new file: a replacement is written in place instead.
    if (errno != EACCES || place == Place::kFreeOnly) return false;
    Handle in_place(open_file(name, GENERIC_WRITE, OPEN_EXISTING));
    if (!in_place.valid()) return false;
    return write_all(in_place.get(), data, size) && (SetEndOfFile(in_place.get()) || failed()) &&
           (FlushFileBuffers(in_place.get()) || failed());
  }
  bool ok = write_all(temp.get(), data, size) && (FlushFileBuffers(temp.get()) || failed());
  if (ok) {
    const DWORD flags =
        MOVEFILE_WRITE_THROUGH | (place == Place::kReplace ? MOVEFILE_REPLACE_EXISTING : 0);
    ok = move_file(temp_name, name, flags);
  }
  if (!ok) {
    const int failure = errno;
    dispose(temp.get());
    errno = failure;
  }
  return ok;
}

// Windows locks byte ranges of files only (LockFileEx refuses a folder's handle), so the
// folder's lock is a named mutex of the session, named by the folder's identity (its volume
// and file index: every spelling of the path, every link to it, is the one folder). A saver
// that is killed leaves it abandoned, which the next one takes as free.
FolderLock::FolderLock(const std::string& target) {
  std::wstring folder;
  if (!wide(directory_of(target), folder)) return;
  Handle opened(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!opened.valid() || !GetFileInformationByHandle(opened.get(), &info)) return;
  wchar_t name[80];
  std::swprintf(name, sizeof name / sizeof name[0], L"Local\\pemi2-folder-%08lx-%08lx%08lx",
                info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (!mutex) return;  // no lock to be had: the save goes on unlocked
  // A save takes milliseconds; one that holds the lock for seconds is stopped or stuck,
  // and this one then fails rather than waits for ever.
  const DWORD waited = WaitForSingleObject(mutex, 5000);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
    return;
  }
  CloseHandle(mutex);
  held_by_another_ = waited == WAIT_TIMEOUT;
}

FolderLock::~FolderLock() {
  if (handle_ == -1) return;
  ReleaseMutex(reinterpret_cast<HANDLE>(handle_));
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace files
