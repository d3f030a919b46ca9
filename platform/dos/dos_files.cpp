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

bool is_temp_name_of(const char* entry, const std::string& target) {
  const std::string prefix = target + kTempMarker;
  return std::strncmp(entry, prefix.c_str(), prefix.size()) == 0 &&
         std::strlen(entry) == prefix.size() + kTempSuffix;
}

// Removes temporary files of `target` that a killed save left: ours, regular, and locked by
// nobody (a live writer holds its lock until it has renamed the file).
void remove_stale_temps(const std::string& target) {
  DIR* dir = opendir(".");
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    if (!is_temp_name_of(entry->d_name, target)) continue;
    const int fd = open(entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && names_file(entry->d_name, fd)) {
      unlink(entry->d_name);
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
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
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

}  // namespace

std::FILE* dos_fopen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  std::FILE* file = std::fopen(resolve(name).c_str(), mode);
  // DOS opens files only: a directory of that name cannot be read as one.
  struct stat info {};
  if (file && fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file);
    errno = EISDIR;
    return nullptr;
  }
  return file;
}

bool dos_replace_file(const char* name, const void* data, std::size_t size) {
  if (!name || (size > 0 && !data)) return false;
  const std::string target = resolve(name);
  remove_stale_temps(target);
  std::string temp;
  const int fd = create_temp(target, temp);
  if (fd < 0) return false;
  fchmod(fd, replacement_mode(target));  // mkstemp makes the file private
  const bool ok = write_all(fd, static_cast<const char*>(data), size) && fsync(fd) == 0 &&
                  std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok && names_file(temp.c_str(), fd)) unlink(temp.c_str());
  close(fd);  // releases the lock; fsync has made the content durable already
  if (!ok) return false;
  // Make the rename itself durable.
  const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}
