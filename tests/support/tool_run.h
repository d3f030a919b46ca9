// Runs a command-line program as a user would and collects what it said and its exit status.
#pragma once

#include <string>
#include <vector>

namespace tool_run {

struct Output {
  int status = -1;  // the exit status; -1 if it did not exit normally
  std::string out, err;
};

// `args` are the program's arguments after its name; run in the current directory.
Output run(const std::string& program, const std::vector<std::string>& args);

}  // namespace tool_run
