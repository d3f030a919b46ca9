// What every system's durable files share: the names beside a file and the order in which a
// whole file is replaced. The calls on the file system are each system's own.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "files/durable_file.h"
#include "files/file_reader.h"

namespace files {
namespace {

// The longest name of a folder's entry, on Linux's file systems and on NTFS alike (counted
// in bytes here and in UTF-16 units there, so a cut to this many bytes fits both).
constexpr std::size_t kNameMax = 255;

}  // namespace

std::string directory_of(const std::string& path) {
  const auto slash = last_separator(path);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string with_suffix(const std::string& path, const std::string& suffix) {
  const auto slash = last_separator(path);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t room = kNameMax > suffix.size() ? kNameMax - suffix.size() : 0;
  const std::string stem = base.substr(0, room) + suffix;
  return slash == std::string::npos ? stem : directory_of(path) + "/" + stem;
}

bool read_bounded(const std::string& path, std::size_t limit, ReadPart part, std::string& bytes) {
  bytes.clear();
  FileReader file(path);
  if (!file.opened()) return false;
  // A regular file's size says at once whether it is too large to be read whole.
  std::uint64_t size = 0;
  if (part == ReadPart::kWhole && file.size(size) && size > limit) {
    errno = EFBIG;
    return false;
  }
  char chunk[1 << 14];
  for (;;) {
    // One byte past the limit tells a longer file; a file that grows meanwhile stops there.
    const long long got = file.read(chunk, std::min(sizeof chunk, limit + 1 - bytes.size()));
    if (got < 0) {
      bytes.clear();
      return false;
    }
    if (got == 0) return true;
    bytes.append(chunk, static_cast<std::size_t>(got));
    if (bytes.size() > limit) {
      bytes.resize(limit);
      if (part == ReadPart::kStart) return true;
      bytes.clear();
      errno = EFBIG;
      return false;
    }
  }
}

bool save_target(const std::string& path, std::string& target) {
  if (!final_target(path, target)) return false;
  errno = 0;  // kind_at sets it only where it cannot tell
  const Kind kind = kind_at(target);
  if (kind == Kind::kFile || kind == Kind::kMissing) return true;
  if (kind == Kind::kFolder) {
    errno = EISDIR;
  } else if (errno == 0) {
    errno = ENODEV;
  }
  return false;
}

bool replace_file(const std::string& path, const void* data, std::size_t size) {
  if (size > 0 && !data) {
    errno = EINVAL;
    return false;
  }
  std::string target;
  if (!save_target(path, target)) return false;
  if (is_read_only(target)) {
    errno = EACCES;
    return false;
  }
  return write_and_rename(target, data, size, Place::kReplace);
}

}  // namespace files
