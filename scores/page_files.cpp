/*
 * Turns a request's path into an open descriptor on a regular file in one folder. The path is
 * first checked as text, then folder and file are resolved on disk and compared, and last the
 * opened descriptor itself is examined. A failure at any stage gives the same empty answer.
 */
#include "page_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace scores {
namespace {

// Each part of the path is a plain name: not empty, no leading dot, no backslash or NUL.
bool plain_parts(const std::string& rest) {
  std::size_t start = 0;
  while (start < rest.size()) {
    auto end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    const auto part = rest.substr(start, end - start);
    if (part.empty() || part[0] == '.') return false;
    // A NUL would end the path early in c_str(), so the file opened would not be the one whose
    // ending sets the content type.
    if (part.find('\\') != std::string::npos || part.find('\0') != std::string::npos) return false;
    // After a trailing slash the loop simply ends, so "a/" passes, while "a//b" fails on its empty
    // part.
    start = end + 1;
  }
  return true;
}

std::string real_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, hence free. A path that does
  // not exist comes back as "".
  const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                             &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace

std::string content_type_for(const std::string& name) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".css", "text/css; charset=utf-8"},
      {".webmanifest", "application/manifest+json"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [extension, type] : types) {
    const std::string ending = extension;
    // A name that is nothing but an extension, such as ".js", gets the default type.
    if (name.size() > ending.size() && name.ends_with(ending)) return type;
  }
  return "application/octet-stream";
}

std::optional<PageFile> open_page_file(const std::string& folder, const std::string& rest) {
  if (folder.empty() || rest.size() > PATH_MAX / 2 || (!rest.empty() && rest[0] == '/')) {
    return std::nullopt;
  }
  std::string name = rest;
  if (name.empty() || name.back() == '/') name += "index.html";
  if (!plain_parts(name)) return std::nullopt;
  const auto root = real_path(folder);
  // With root /srv/play, the path /srv/play2/a shares the prefix but has '2' where the slash must
  // stand, so it is refused.
  const auto path = real_path(folder + "/" + name);
  // What a link inside the folder leads to must lie inside it too.
  if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0 ||
      path[root.size()] != '/') {
    return std::nullopt;
  }
  // O_NOFOLLOW refuses a link put in the file's place since it was resolved, and O_NONBLOCK keeps
  // a FIFO from holding up the open until fstat can reject it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  return PageFile{fd, static_cast<std::uint64_t>(info.st_size), content_type_for(name)};
}

}  // namespace scores
