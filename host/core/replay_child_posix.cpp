/*
 * Runs a child with posix_spawn, whose queued file actions redirect the child alone, so this
 * process's own descriptors stay as they are.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "replay_child.h"

extern char** environ;

namespace host {

std::string this_program() {
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::string() : self.string();
}

std::string make_scratch_folder() {
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp writes the chosen name over the six X's in place, so the pattern has to be a writable
  // string and is itself the result.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pemi2-verify-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

int run_child(const std::vector<std::string>& args, const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The actions take effect in the order added: 2 can copy 1 only once 1 is the log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so EINTR alone waits again.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace host
