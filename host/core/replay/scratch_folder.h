// A folder of its own under the temporary folder, removed with all it holds when done.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace host {

class ScratchFolder {
 public:
  // Takes over the folder at `path`, which its maker has just made; empty: none was made.
  explicit ScratchFolder(std::string path) : path_(std::move(path)) {}
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace host
