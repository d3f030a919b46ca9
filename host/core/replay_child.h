// What checking a replay needs of the system: this program's own file, a scratch folder, and
// a child run of it that is waited for.
#pragma once

#include <string>
#include <vector>

namespace host {

// The running program's file; empty when it cannot be told.
std::string this_program();
// Makes a new empty folder under the temporary folder; empty with errno set on a failure.
std::string make_scratch_folder();
// Runs `args` (the program first) with standard input empty and its output into the file
// `log`, and waits for it: its exit status, or -1 when it could not run or did not exit.
int run_child(const std::vector<std::string>& args, const std::string& log);

}  // namespace host
