// The game page's files under /play/, read from one folder: a path maps to a regular file
// inside it or to nothing, never outside it (no "..", no hidden names, no link that leads out).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace scores {

struct PageFile {
  int fd = -1;  // open for reading; the caller owns it
  std::uint64_t size = 0;
  std::string content_type;
};

// `rest`: the request's path after "/play/" (decoded); "" and names ending in "/" mean that
// folder's index.html.
std::optional<PageFile> open_page_file(const std::string& folder, const std::string& rest);

// The content type served for a file's name, by its extension.
std::string content_type_for(const std::string& name);

}  // namespace scores
