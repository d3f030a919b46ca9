// Files that survive a failure at any moment: bounded reads that never block, and saves
// through a locked temporary file beside the target that is synced and renamed into place.
#include "files/durable_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

#include "files/file_reader.h"

namespace files {

std::size_t last_separator(const std::string& path) { return path.rfind('/'); }

namespace {

std::string base_of(const std::string& path) {
  const auto slash = last_separator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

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

namespace {

// Opens a regular file without blocking, so that a FIFO or a device in its place cannot hold
// the program up (nor a terminal become its controlling one); -1 with errno set otherwise.
int open_regular(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int why = S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
    close(fd);
    errno = why;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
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

Kind kind_at(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? Kind::kMissing : Kind::kOther;
  if (S_ISREG(info.st_mode)) return Kind::kFile;
  return S_ISDIR(info.st_mode) ? Kind::kFolder : Kind::kOther;
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        names.emplace_back(entry->d_name);
      }
    }
    closedir(dir);
  }
  return names;
}

std::tm local_time(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

std::FILE* open_stream(const std::string& path, const char* mode) {
  int flags = 0;
  if (!mode || !open_flags(mode, flags)) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = open_regular(path, flags);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, mode);
  if (!file) close(fd);
  return file;
}

FileReader::FileReader(const std::string& path) : handle_(open_regular(path, O_RDONLY)) {}

FileReader::~FileReader() {
  const int kept = errno;
  if (opened()) close(static_cast<int>(handle_));
  errno = kept;
}

bool FileReader::size(std::uint64_t& bytes) const {
  struct stat info {};
  if (fstat(static_cast<int>(handle_), &info) != 0) return false;
  bytes = static_cast<std::uint64_t>(info.st_size);
  return true;
}

long long FileReader::read(char* into, std::size_t most) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), into, most);
    if (got >= 0 || errno != EINTR) return got;
  }
}

namespace {

// A save writes its new content to "<name>.new-XXXXXX" beside the file, created exclusively
// under a fresh name and locked for as long as its writer lives, then renames it over the
// file. A writer that is killed leaves its temporary file behind, unlocked; the next save
// removes such leftovers, so they never pile up, and never touches one that is in use.
constexpr const char* kTempMarker = ".new-";
constexpr std::size_t kTempSuffix = 6;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still names the file open at `fd`.
bool names_file(const char* path, int fd) {
  struct stat by_name {
  }, by_fd{};
  return lstat(path, &by_name) == 0 && fstat(fd, &by_fd) == 0 && same_file(by_name, by_fd);
}

// "<name>.new-", its name cut short where the whole temporary name would pass NAME_MAX.
std::string temp_prefix(const std::string& target) {
  const std::string full =
      base_of(with_suffix(target, kTempMarker + std::string(kTempSuffix, 'X')));
  return full.substr(0, full.size() - kTempSuffix);
}

bool is_temp_name_of(const char* entry, const std::string& prefix) {
  return std::strncmp(entry, prefix.c_str(), prefix.size()) == 0 &&
         std::strlen(entry) == prefix.size() + kTempSuffix;
}

// Removes the temporary files in `directory` whose names `is_stale_name` accepts that a killed
// save left: ours, regular, and locked by nobody (a live writer holds its lock until it has
// renamed the file).
template <typename Accept>
void remove_stale_temps_in(const std::string& directory, const Accept& is_stale_name) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    if (!is_stale_name(entry->d_name)) continue;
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

// Removes temporary files of `target` that a killed save left.
void remove_stale_temps(const std::string& target) {
  const std::string prefix = temp_prefix(target);
  remove_stale_temps_in(directory_of(target),
                        [&](const char* entry) { return is_temp_name_of(entry, prefix); });
}

// Six characters for a fresh temporary name, different in every try and every process.
std::string fresh_suffix() {
  static unsigned long counter = 0;
  unsigned long mix = static_cast<unsigned long>(getpid()) * 2654435761UL ^
                      static_cast<unsigned long>(std::time(nullptr)) ^
                      static_cast<unsigned long>(std::clock()) ^ ++counter * 40503UL;
  constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  for (std::size_t i = 0; i < kTempSuffix; ++i, mix /= 62) suffix += kLetters[mix % 62];
  return suffix;
}

// A fresh temporary file beside `target`, created exclusively and locked; -1 with errno set
// on failure. Made by open() itself, so a new file gets the mode the system gives new files.
int create_temp(const std::string& target, std::string& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = with_suffix(target, kTempMarker + fresh_suffix());
    const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    // Another save's clean-up may have taken the file in the moment before the lock. Where
    // the file system has no locks, no clean-up can take a file either.
    flock(fd, LOCK_EX);
    if (names_file(temp.c_str(), fd)) return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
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

void sync_directory(const std::string& target) {
  const int dir = open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

// Puts the finished temporary file in the target's place without taking that place from
// anything that holds it: the rename itself refuses an existing name where the system can do
// that; elsewhere (or where the file system does not take the request) the name is checked
// first, which the folder's lock makes safe among saves that take it.
bool move_into_free_place(const std::string& temp, const std::string& target) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;  // EEXIST among them
#endif
  struct stat info {};
  if (lstat(target.c_str(), &info) == 0) errno = EEXIST;
  if (errno != ENOENT) return false;
  return std::rename(temp.c_str(), target.c_str()) == 0;
}

void remove_stale_saves(const std::string& folder,
                        const std::function<bool(const std::string&)>& saved_name) {
  remove_stale_temps_in(folder, [&](const char* entry) {
    const std::size_t length = std::strlen(entry), tail = std::strlen(kTempMarker) + kTempSuffix;
    if (length <= tail) return false;
    const std::string name(entry, length - tail);
    return std::strncmp(entry + name.size(), kTempMarker, std::strlen(kTempMarker)) == 0 &&
           saved_name(name);
  });
}

// Writes `size` bytes to a temporary file beside the file a save to `path` replaces, makes
// them durable and puts the file in its place; on any failure nothing is left beside it.
// Where the folder takes no new file but the file may be written, it is written in place and
// synced instead.
bool write_and_rename(const std::string& path, const void* data, std::size_t size, Place place) {
  std::string target = path;
  if (place == Place::kReplace && !save_target(path, target)) return false;
  remove_stale_temps(target);
  std::string temp;
  const int fd = create_temp(target, temp);
  if (fd < 0) {
    const bool folder_refuses = errno == EACCES || errno == EPERM;
    if (!folder_refuses || place == Place::kFreeOnly) return false;
    const int in_place = open_regular(target, O_WRONLY);
    if (in_place < 0) return false;
    const bool ok = write_all(in_place, static_cast<const char*>(data), size) &&
                    ftruncate(in_place, static_cast<off_t>(size)) == 0 && fsync(in_place) == 0;
    return close(in_place) == 0 && ok;
  }
  struct stat old {};
  if (stat(target.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);  // the file's own
  bool ok = write_all(fd, static_cast<const char*>(data), size) && fsync(fd) == 0;
  if (ok) {
    ok = place == Place::kReplace ? std::rename(temp.c_str(), target.c_str()) == 0
                                  : move_into_free_place(temp, target);
  }
  const int failure = errno;
  if (!ok && names_file(temp.c_str(), fd)) unlink(temp.c_str());
  close(fd);  // releases the lock; fsync has made the content durable already
  if (!ok) {
    errno = failure;
    return false;
  }
  sync_directory(target);  // makes the rename itself durable
  return true;
}

// A read-only file: no write permission for this process, or
// none for anybody (which even the superuser's permission does not override here).
bool is_read_only(const std::string& target) {
  struct stat info {};
  if (stat(target.c_str(), &info) != 0) return false;
  return (info.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0;
}

FolderLock::FolderLock(const std::string& target)
    : handle_(open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (handle_ < 0) return;
  const int fd = static_cast<int>(handle_);
  // A save takes milliseconds; one that holds the lock for seconds is stopped or stuck,
  // and this one then fails rather than waits for ever.
  constexpr int kTries = 500;
  const timespec pause{0, 10 * 1000 * 1000};
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) return;  // no locks here
    nanosleep(&pause, nullptr);
  }
  held_by_another_ = true;
}

FolderLock::~FolderLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

}  // namespace files
