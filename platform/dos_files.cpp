// Files in the current directory as DOS finds them: names match regardless of case.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc98.h"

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
  return std::fopen(resolve(name).c_str(), mode);
}

bool dos_replace_file(const char* name, const void* data, std::size_t size) {
  if (!name || (size > 0 && !data)) return false;
  const std::string target = resolve(name);
  std::string temp = target + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  // mkstemp makes the file private; give it the mode the old file had, or a new file's.
  struct stat old {};
  mode_t mode = 0;
  if (stat(target.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  bool ok = write_all(fd, static_cast<const char*>(data), size) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    std::remove(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  const int dir = open(".", O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}
