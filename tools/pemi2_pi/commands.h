// The sub-commands of pemi2-pi. Each returns the exit status or throws ToolError.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pemi2_pi {

inline constexpr int kBadUsage = 2;
inline constexpr int kBadFile = 1;
inline constexpr int kOutputFailed = 3;  // standard output, as pemi2's own

struct ToolError : std::runtime_error {
  ToolError(int exit_status, const std::string& message)
      : std::runtime_error(message), status(exit_status) {}
  int status;
};

using Arguments = std::vector<std::string>;  // after the sub-command's name

int run_info(const Arguments& args);
int run_decode(const Arguments& args);
int run_encode(const Arguments& args);

// The file's bytes; ToolError(kBadFile) if it cannot be read.
std::vector<std::uint8_t> read_whole_file(const std::string& path);

}  // namespace pemi2_pi
