// A reader that goes away is an output that failed (a status and one line), not a signal
// that ends the program without a word. Both programs call this first thing.
#pragma once

namespace files {

// POSIX: SIGPIPE ignored, so the write fails with EPIPE instead (broken_pipe.cpp). Windows
// has no such signal: the write to a closed pipe fails already (broken_pipe_windows.cpp).
void keep_running_on_broken_pipe();

}  // namespace files
