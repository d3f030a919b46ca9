// Runs a program as a child in a folder of its own under resource limits, from any thread, and
// waits for it with a bound on the wall-clock time too, so nothing it does can hang the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sanitizer_build.h"

namespace scores {

// An address sanitizer's build runs its children with no memory limit.
inline constexpr bool kMemoryLimited = !kAddressSanitized;

struct ChildLimits {
  double cpu_seconds = 60;                    // RLIMIT_CPU, rounded up to whole seconds
  std::uint64_t memory_bytes = 512ull << 20;  // RLIMIT_AS, where kMemoryLimited
  std::uint64_t file_bytes = 64ull << 20;     // RLIMIT_FSIZE: the largest file it may write
  unsigned open_files = 16;                   // RLIMIT_NOFILE
  double wall_seconds = 240;                  // then it is killed
};

struct ChildEnd {
  bool started = false;      // the fork succeeded; the exec may still have failed (status 127)
  int error = 0;             // errno where it did not start or was lost
  bool lost = false;         // reaped elsewhere in this process: how it ended is not known
  bool exited = false;       // else ended by `signal`
  int status = 0;            // its exit status
  int signal = 0;            // the signal that ended it
  bool out_of_time = false;  // killed at the wall-clock bound
  double cpu_seconds = 0;    // user + system
  std::string said;          // its standard error: its start and its end where it is long
};

// Runs `args` (the program's path first) with an empty environment in `folder`, standard
// input empty, standard output discarded and standard error into the new file `log`; no other
// file of this process is open in the child, and the child is killed if the thread that
// started it ends. SIGCHLD must not be ignored (its end would be lost).
ChildEnd run_limited_child(const std::vector<std::string>& args, const std::string& folder,
                           const std::string& log, const ChildLimits& limits);

// Why a child that did not exit ended, in a few words: "used more than 60 s of CPU", "took
// longer than 240 s", "crashed (signal 11)". Running out of memory is the caller's to tell: a
// program learns of it from a failed allocation and says so in its own way.
std::string describe_signal_end(const ChildEnd& end, const ChildLimits& limits);

}  // namespace scores
