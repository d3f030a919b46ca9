// A regular file opened for reading, without blocking on a FIFO or device in its place: each
// system's form (durable_file.cpp, durable_file_windows.cpp), through which the shared
// read_bounded (durable_file_common.cpp) reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace files {

class FileReader {
 public:
  // Not opened (errno set: EISDIR, ENODEV, ENOENT, ...) unless a regular file is there.
  explicit FileReader(const std::string& path);
  ~FileReader();  // leaves errno as it was
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool opened() const { return handle_ != kNone; }
  // The file's size now; false where it cannot be told.
  bool size(std::uint64_t& bytes) const;
  // Reads up to `most` bytes into `into`: how many, 0 at the end, -1 with errno set.
  long long read(char* into, std::size_t most);

 private:
  static constexpr std::intptr_t kNone = -1;  // a closed descriptor, INVALID_HANDLE_VALUE
  std::intptr_t handle_ = kNone;
};

}  // namespace files
