// What checking a replay needs of the system: this program's own file, a scratch folder, and
// a child run of it that is waited for.
#pragma once

#include <string>
#include <vector>

namespace host {

// The running program's file; empty when it cannot be told.
std::string this_program();
// Makes a new empty folder under the temporary folder; empty with errno set on a failure. On
// POSIX systems the folder is removed once this process and the children it starts have all
// ended, even when killed outright.
std::string make_scratch_folder();
// Runs `args` (the program first) with standard input empty and its output into the file
// `log`, and waits for it: its exit status, or -1 when it could not run or did not exit. The
// child ends with this process: a SIGTERM, SIGINT or SIGHUP that comes meanwhile is passed on
// to it (and -1 returned), and on Linux the child ends when this process does, however.
int run_child(const std::vector<std::string>& args, const std::string& log);
// A SIGTERM, SIGINT or SIGHUP that would end this process with the default handling removes
// `folder` (which holds files only) first.
void remove_at_ending_signal(const std::string& folder);
// Where run_child was ended by a signal, ends this process by that signal now (after the
// caller removed what the child used); else nothing.
void end_if_signalled();

}  // namespace host
