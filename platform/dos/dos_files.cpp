// Files in the current directory as DOS finds them: names match regardless of case, only
// regular files count, and a shared file is judged and replaced under its folder's lock. A
// read of a name the directory lacks may go to a file the host installed (never a save).
// The calls on the system are durable_file's, so this is every system's form.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "dos/dos_host_hooks.h"
#include "dos/dos_services.h"
#include "files/durable_file.h"

namespace {

using files::directory_of;
using files::final_target;
using files::FolderLock;
using files::is_read_only;
using files::Kind;
using files::kind_at;
using files::move_into_free_place;
using files::Place;
using files::read_bounded;
using files::sync_directory;
using files::with_suffix;
using files::write_and_rename;

bool same_ignoring_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char ca = *a, cb = *b;
    if (ca >= 'a' && ca <= 'z') ca = static_cast<char>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = static_cast<char>(cb - 'a' + 'A');
    if (ca != cb) return false;
  }
  return *a == *b;
}

// A name without a folder in it; any other path is taken as it is.
bool is_plain(const char* name) { return !std::strchr(name, '/') && !std::strchr(name, '\\'); }

// The entry of the current directory that matches the plain name `name`, or empty when none
// does. Of several names in different case the exact one wins, else the first in byte order,
// so the choice does not hang on the order a directory lists its entries in.
std::string entry_named(const char* name) {
  std::string found;
  for (const std::string& entry : files::folder_entries(".")) {
    if (entry == name) return entry;
    if (same_ignoring_case(entry.c_str(), name) && (found.empty() || entry < found)) {
      found = entry;
    }
  }
  return found;
}

// The name of an existing entry that matches `name`, or `name` itself when none does (a new
// file then gets the name as the program spells it).
std::string resolve(const char* name) {
  if (!is_plain(name)) return name;
  std::string found = entry_named(name);
  return found.empty() ? name : found;
}

// The host's installed file (dos_set_installed_file): its plain name and where it lies.
std::string installed_name, installed_path;

// Where a read of `name` goes: the current directory's entry, else the installed file of that
// name, else the name as it is (which then cannot be opened).
std::string resolve_for_reading(const char* name) {
  if (!is_plain(name)) return name;
  std::string found = entry_named(name);
  if (!found.empty()) return found;
  if (!installed_path.empty() && same_ignoring_case(name, installed_name.c_str())) {
    return installed_path;
  }
  return name;
}

void (*notice_sink)(const char*) = nullptr;

// Standard error with everything but printable ASCII as \xNN, for a host that gave no sink.
void say_plainly(const char* line) {
  std::string safe = "pemi2: ";
  for (const char* c = line; *c; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (byte >= 0x20 && byte < 0x7F) {
      safe += *c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      safe += escape;
    }
  }
  std::fprintf(stderr, "%s\n", safe.c_str());
}

void notice(const std::string& line) { (notice_sink ? notice_sink : say_plainly)(line.c_str()); }

// Moves the file out of the way under "<name>.unreadable-YYYYMMDD-HHMMSS" (then "-2", ...),
// never over another file, and says so.
bool set_aside(const std::string& target) {
  for (int n = 1; n <= 100; ++n) {
    const std::string aside = with_suffix(target, dos_set_aside_suffix(n));
    if (move_into_free_place(target, aside)) {
      sync_directory(target);
      notice(target + " holds no score that can be read; kept as " + aside);
      return true;
    }
    if (errno != EEXIST) break;
  }
  notice("cannot keep " + target + " aside: " + std::strerror(errno) + "; it stays as it is");
  return false;
}

}  // namespace

std::string dos_set_aside_suffix(int attempt) {
  const std::tm local = files::local_time(static_cast<std::time_t>(dos_time()));
  char stamp[32];
  std::strftime(stamp, sizeof stamp, ".unreadable-%Y%m%d-%H%M%S", &local);
  std::string suffix = stamp;
  if (attempt > 1) suffix.append("-").append(std::to_string(attempt));
  return suffix;
}

std::FILE* dos_fopen(const char* name, const char* mode) {
  if (!name) {
    errno = EINVAL;
    return nullptr;
  }
  return files::open_stream(resolve(name), mode);
}

bool dos_read_file(const char* name, std::size_t limit, DosRead part, std::string& bytes) {
  if (!name) {
    errno = EINVAL;
    return false;
  }
  return read_bounded(resolve_for_reading(name), limit,
                      part == DosRead::kWhole ? files::ReadPart::kWhole : files::ReadPart::kStart,
                      bytes);
}

bool dos_replace_file_if(const char* name, const void* data, std::size_t size,
                         std::size_t read_limit, DosJudge judge) {
  if (!name || (size > 0 && !data)) return false;
  std::string target;
  // A directory, FIFO or device at the end of the chain is not a file to replace.
  if (!files::save_target(resolve(name), target)) return false;
  const bool exists = kind_at(target) != Kind::kMissing;
  const FolderLock lock(target);
  if (lock.held_by_another()) return false;
  if (judge && exists) {
    std::string old;
    if (!read_bounded(target, read_limit, files::ReadPart::kStart, old)) {
      if (errno != ENOENT) return false;  // never replaced unread
    } else {
      switch (judge(old)) {
        case DosVerdict::kKeep:
          return true;
        case DosVerdict::kSetAside:
          if (is_read_only(target) || !set_aside(target)) return false;
          break;
        case DosVerdict::kReplace:
          break;
      }
    }
  }
  if (is_read_only(target)) {
    errno = EACCES;
    return false;
  }
  return write_and_rename(target, data, size, Place::kReplace) && dos_file_saved(target.c_str());
}

bool dos_while_file_locked(const char* name, const std::function<bool()>& act) {
  std::string target;
  if (!name || !files::save_target(resolve(name), target)) return false;
  const FolderLock lock(target);
  return !lock.held_by_another() && act();
}

bool dos_replace_file(const char* name, const void* data, std::size_t size) {
  return dos_replace_file_if(name, data, size, 0, nullptr);
}

bool dos_create_file(const char* name, const void* data, std::size_t size) {
  if (!name || (size > 0 && !data)) return false;
  std::string target;
  if (!final_target(resolve(name), target)) return false;
  const FolderLock lock(target);
  if (lock.held_by_another()) return false;
  if (kind_at(target) != Kind::kMissing) return false;  // never replaced
  return write_and_rename(target, data, size, Place::kFreeOnly) && dos_file_saved(target.c_str());
}

void dos_set_notice(void (*say)(const char* line)) { notice_sink = say; }

void dos_set_installed_file(const char* name, const std::string& path) {
  const bool clear = !name || path.empty();
  installed_name = clear ? std::string() : name;
  installed_path = clear ? std::string() : path;
}
