// Files in the current directory as DOS finds them: names match regardless of case.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos/dos_file_events.h"
#include "dos/dos_services.h"

namespace {

bool same_ignoring_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char ca = *a, cb = *b;
    if (ca >= 'a' && ca <= 'z') ca = static_cast<char>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = static_cast<char>(cb - 'a' + 'A');
    if (ca != cb) return false;
  }
  return *a == *b;
}

// The name of an existing entry of the current directory that matches `name`, or `name`
// itself when none does (a new file then gets the name as the program spells it).
std::string resolve(const char* name) {
  if (std::strchr(name, '/') || std::strchr(name, '\\')) return name;  // not a plain name
  std::string found = name;
  if (DIR* dir = opendir(".")) {
    while (dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, name) == 0) {
        found = name;  // an exact match wins over a case-folded one
        break;
      }
      if (same_ignoring_case(entry->d_name, name)) found = entry->d_name;
    }
    closedir(dir);
  }
  return found;
}

// A path's directory ("." for a plain name) and its last component.
std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The last name of the chain of symbolic links that starts at `path`, as open() follows it;
// it need not exist (a dangling link). False, with errno set, on a loop or a broken read.
bool final_target(const std::string& path, std::string& target) {
  constexpr int kMaxLinks = 40;  // what Linux follows before it gives ELOOP
  target = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat info {};
    if (lstat(target.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISLNK(info.st_mode)) return true;
    // Some file systems report a link's size as 0; room for any path then.
    const std::size_t room = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 4096;
    std::string next(room + 1, '\0');
    const ssize_t length = readlink(target.c_str(), next.data(), next.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= next.size()) {
      if (length >= 0) errno = length == 0 ? ENOENT : EAGAIN;  // empty, or changed meanwhile
      return false;
    }
    next.resize(static_cast<std::size_t>(length));
    target = next[0] == '/' ? next : directory_of(target) + "/" + next;
  }
  errno = ELOOP;
  return false;
}

// A save writes its new content to "<name>.new-XXXXXX" beside the file, created exclusively
// under a fresh name and locked for as long as its writer lives, then renames it over the
// file. A writer that is killed leaves its temporary file behind, unlocked; the next save
// removes such leftovers, so they never pile up, and never touches one that is in use.
constexpr const char* kTempMarker = ".new-";
constexpr std::size_t kTempSuffix = 6;  // the XXXXXX that mkstemp fills in

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still names the file open at `fd`.
bool names_file(const char* path, int fd) {
  struct stat by_name {
  }, by_fd{};
  return lstat(path, &by_name) == 0 && fstat(fd, &by_fd) == 0 && same_file(by_name, by_fd);
}

bool is_temp_name_of(const char* entry, const std::string& base) {
  const std::string prefix = base + kTempMarker;
  return std::strncmp(entry, prefix.c_str(), prefix.size()) == 0 &&
         std::strlen(entry) == prefix.size() + kTempSuffix;
}

// Removes temporary files of `target` that a killed save left: ours, regular, and locked by
// nobody (a live writer holds its lock until it has renamed the file).
void remove_stale_temps(const std::string& target) {
  const std::string directory = directory_of(target), base = base_of(target);
  DIR* dir = opendir(directory.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    if (!is_temp_name_of(entry->d_name, base)) continue;
    const std::string path = directory == "." ? entry->d_name : directory + "/" + entry->d_name;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && names_file(path.c_str(), fd)) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(dir);
}

// A fresh temporary file beside `target`, created exclusively and locked; -1 on failure.
int create_temp(const std::string& target, std::string& temp) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    temp = target + kTempMarker + std::string(kTempSuffix, 'X');
    const int fd = mkstemp(temp.data());  // O_CREAT | O_EXCL under a name nobody had
    if (fd < 0) return -1;
    // Another save's clean-up may have taken the file in the moment before the lock. Where
    // the file system has no locks, no clean-up can take a file either.
    flock(fd, LOCK_EX);
    if (names_file(temp.c_str(), fd)) return fd;
    close(fd);
  }
  return -1;
}

// The mode a replacement gets: the old file's, or what a new file would get.
mode_t replacement_mode(const std::string& target) {
  struct stat old {};
  if (stat(target.c_str(), &old) == 0) return old.st_mode & 07777;
#ifdef __EMSCRIPTEN__
  return 0666;  // its file system applies no umask to new files (and reports one of 0777)
#else
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
#endif
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Puts the finished temporary file in the target's place without taking that place from
// anything that holds it: the rename itself refuses an existing name where the system can do
// that; elsewhere the name is checked first.
bool move_into_free_place(const std::string& temp, const std::string& target) {
#if defined(RENAME_NOREPLACE) && !defined(__EMSCRIPTEN__)
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;  // EEXIST among them
#endif
  struct stat info {};
  if (lstat(target.c_str(), &info) == 0 || errno != ENOENT) return false;
  return std::rename(temp.c_str(), target.c_str()) == 0;
}

enum class Place { kReplace, kFreeOnly };

// Writes `size` bytes to a temporary file beside `target`, makes them durable and puts the
// file in `target`'s place; on any failure nothing is left beside it.
bool write_in_place(const std::string& target, const void* data, std::size_t size, Place place) {
  remove_stale_temps(target);
  std::string temp;
  const int fd = create_temp(target, temp);
  if (fd < 0) return false;
  fchmod(fd, replacement_mode(target));  // mkstemp makes the file private
  bool ok = write_all(fd, static_cast<const char*>(data), size) && fsync(fd) == 0;
  if (ok) {
    ok = place == Place::kReplace ? std::rename(temp.c_str(), target.c_str()) == 0
                                  : move_into_free_place(temp, target);
  }
  if (!ok && names_file(temp.c_str(), fd)) unlink(temp.c_str());
  close(fd);  // releases the lock; fsync has made the content durable already
  if (!ok) return false;
  // Make the rename itself durable.
  const int dir = open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

// open() flags for an fopen mode; false for a mode fopen would refuse.
bool open_flags(const char* mode, int& flags) {
  const bool update = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r':
      flags = update ? O_RDWR : O_RDONLY;
      return true;
    case 'w':
      flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      return true;
    case 'a':
      flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      return true;
    default:
      return false;
  }
}

}  // namespace

std::FILE* dos_fopen(const char* name, const char* mode) {
  int flags = 0;
  if (!name || !mode || !open_flags(mode, flags)) {
    errno = EINVAL;
    return nullptr;
  }
  // Opened without blocking, so that a FIFO or a device in the file's place cannot hold the
  // program up, and then judged by what was opened: DOS opens files only.
  // Nor can a terminal there become the program's controlling one.
  const int fd = open(resolve(name).c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int why = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
    close(fd);
    errno = why;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, mode);
  if (!file) close(fd);
  return file;
}

bool dos_replace_file(const char* name, const void* data, std::size_t size) {
  if (!name || (size > 0 && !data)) return false;
  std::string target;
  if (!final_target(resolve(name), target)) return false;
  // A directory, FIFO or device at the end of the chain is not a file to replace.
  struct stat info {};
  if (lstat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return false;
  return write_in_place(target, data, size, Place::kReplace) && dos_file_saved(target.c_str());
}

bool dos_create_file(const char* name, const void* data, std::size_t size) {
  if (!name || (size > 0 && !data)) return false;
  std::string target;
  if (!final_target(resolve(name), target)) return false;
  struct stat info {};
  if (lstat(target.c_str(), &info) == 0 || errno != ENOENT) return false;  // never replaced
  return write_in_place(target, data, size, Place::kFreeOnly) && dos_file_saved(target.c_str());
}
