// What a test sees of a directory and the disk under it: the names in it, and a disk that has
// been filled up.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The names in `dir`, sorted.
inline std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Fills the file system that holds `dir` until a write fails; the file is `dir`/filler.
inline void fill_up(const std::filesystem::path& dir) {
  std::FILE* file = std::fopen((dir / "filler").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const std::string block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), file) == block.size() &&
         std::fflush(file) == 0) {
  }
  std::fclose(file);
}
