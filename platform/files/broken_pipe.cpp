/*
 * Turns off SIGPIPE for the whole process, every thread included.
 */
#include "files/broken_pipe.h"

#include <csignal>

namespace files {

// An ignored signal stays ignored across exec, so child programs inherit this.
void keep_running_on_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace files
