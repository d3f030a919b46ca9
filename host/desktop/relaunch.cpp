/*
 * Keeps the command line and the start folder at launch, then replaces the process through execv
 * with an edited copy of them. remember_start has to run before relaunch, which returns a failure
 * line when either is missing. The environment, the folder and the descriptors pass through execv,
 * so relaunch sets them all first.
 */
#include "relaunch.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "replay/replay_child.h"
#include "text/words.h"

namespace host {
namespace {

std::vector<std::string> started_with;  // the program's name first
std::string started_in;

// Nothing of this run but the standard streams goes on into the new one: above all not the
// X connection, whose window would stay on the screen.
void close_on_exec_above_stderr() {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) {
    // Without /proc the open descriptors can't be listed, so a fixed range above stderr is marked
    // blind; fcntl merely fails on the unused numbers.
    for (int fd = 3; fd < 1024; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    return;
  }
  const int own = dirfd(fds);
  while (const dirent* entry = readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    // "." and ".." read as 0 and fall out here; the listing's own descriptor is left to closedir.
    if (fd > 2 && fd != own) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
  closedir(fds);
}

}  // namespace

void remember_start(int argc, char** argv) {
  started_with.assign(argv, argv + argc);
  char folder[4096];
  if (getcwd(folder, sizeof folder)) started_in = folder;
}

std::string relaunch(Relaunch purpose, const std::string& replay) {
  if (started_with.empty()) return tr("cannot start pemi2 anew: its command line is unknown");
  std::vector<std::string> args = {started_with[0]};
  const std::vector<std::string> rest =
      without_watch(std::vector<std::string>(started_with.begin() + 1, started_with.end()));
  args.insert(args.end(), rest.begin(), rest.end());
  if (purpose == Relaunch::kWatchFromList) args.push_back("--watch=" + replay);
  if (purpose == Relaunch::kPlay) {
    unsetenv(kListVariable);
  } else {
    setenv(kListVariable, "watching", 1);
  }
  if (started_in.empty() || chdir(started_in.c_str()) != 0) {
    return tr("cannot go back to the folder pemi2 was started in: %1",
              {started_in.empty() ? tr("it is unknown") : std::strerror(errno)});
  }
  std::vector<char*> argv;
  // These pointers reach into the strings of args, which must not change from here on.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Text still in the stdio buffers would vanish with the process that execv replaces.
  std::fflush(stdout);
  std::fflush(stderr);
  close_on_exec_above_stderr();
  const std::string program = this_program();
  execv(program.empty() ? argv[0] : program.c_str(), argv.data());
  return tr("cannot start pemi2 anew: %1", {std::strerror(errno)});
}

}  // namespace host
