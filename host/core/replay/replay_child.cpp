#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "replay/replay_child.h"

extern char** environ;

namespace host {
namespace {

// The signals that end a run from outside (kill's default, Ctrl-C, a closed terminal): while a
// child runs, each is passed on to it, and this process ends by it once the child is gone
// and its scratch folder removed.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile sig_atomic_t running_child = 0;
volatile sig_atomic_t ending_signal = 0;

void pass_on(int signal) {
  ending_signal = signal;
  if (running_child > 0) kill(static_cast<pid_t>(running_child), signal);
}

// Ending signals go to `handler` for as long as it lives.
class EndingSignals {
 public:
  explicit EndingSignals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      sigaction(kEndingSignals[i], &action, &previous_[i]);
    }
  }
  ~EndingSignals() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
  }
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

 private:
  struct sigaction previous_[std::size(kEndingSignals)]{};
};

sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

// In the child between fork and exec: only calls that are safe there. The ending signals
// are blocked until their handling is the default again, so none is lost on the way.
[[noreturn]] void become_child(pid_t parent, char* const* argv, const char* log,
                               const sigset_t& unblocked) {
  for (const int signal : kEndingSignals) ::signal(signal, SIG_DFL);
  sigprocmask(SIG_SETMASK, &unblocked, nullptr);
#ifdef __linux__
  // Ends with the parent, however the parent ends (SIGKILL too).
  prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
  if (getppid() != parent) _exit(127);  // the parent ended before that took hold
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
  execve(argv[0], argv, environ);
  _exit(127);
}

// The folder that an ending signal removes before the process ends by it; empty: none.
char folder_to_remove[4096];

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}
#endif

// Removes the files in `path` and then the folder, with calls a signal handler may make.
void remove_folder_now(const char* path) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  const int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  // Each pass reads the folder from its start again: a removal may move what follows.
  for (int pass = 0; pass < 8 && rmdir(path) != 0; ++pass) {
    lseek(dir, 0, SEEK_SET);
    alignas(dirent64) char buffer[8192];
    for (long got; (got = syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0;) {
      for (long at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        if (!is_dot_or_dot_dot(entry->d_name)) unlinkat(dir, entry->d_name, 0);
        at += entry->d_reclen;
      }
    }
  }
  close(dir);
#else
  rmdir(path);
#endif
}

// Leaves a guard process that removes `folder` once this process, and every child it starts
// (they inherit the pipe's writing end), has ended, however each ends: SIGKILL too, which no
// handler sees. Only calls that are safe after a fork, since a window has threads.
void guard_removal(const char* folder) {
#ifndef __EMSCRIPTEN__
  int ends[2];
  if (pipe(ends) != 0) return;
  const pid_t guard = fork();
  if (guard == 0) {
    // A Ctrl-C or a closed terminal reaches the whole group; the guard outlives them.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(signal, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // It holds nothing of the program's open: no terminal, no pipe a caller reads to its end.
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(1);
    if (dup2(ends[0], 3) < 0) _exit(1);
#ifdef __linux__
    close_range(4, ~0u, 0);
#else
    for (int open_file = 4; open_file < 1024; ++open_file) close(open_file);
#endif
    char byte;
    while (read(3, &byte, 1) < 0 && errno == EINTR) {
    }
    remove_folder_now(folder);
    _exit(0);
  }
  close(ends[0]);
  if (guard < 0) close(ends[1]);
#else
  (void)folder;
#endif
}

void remove_and_end(int signal) {
  remove_folder_now(folder_to_remove);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

void remove_at_ending_signal(const std::string& folder) {
  if (folder.size() >= sizeof folder_to_remove) return;
  std::memcpy(folder_to_remove, folder.c_str(), folder.size() + 1);
  // A signal that the window's library already answers (SDL turns SIGINT and SIGTERM into a
  // close, which ends the run and removes the folder) is left to it.
  for (const int signal : kEndingSignals) {
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

std::string this_program() {
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::string() : self.string();
}

std::string make_scratch_folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pemi2-verify-XXXXXX";
  if (!mkdtemp(pattern.data())) return "";
  guard_removal(pattern.c_str());
  return pattern;
}

int run_child(const std::vector<std::string>& args, const std::string& log) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const EndingSignals passed_on(pass_on);
  // Held back while the child starts, then passed on to it.
  const sigset_t ending = ending_set();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ending, &before);
  const pid_t child = fork();
  if (child == 0) become_child(parent, argv.data(), log.c_str(), before);
  if (child > 0) running_child = child;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (child < 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  running_child = 0;
  if (ending_signal != 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void end_if_signalled() {
  const int signal = ending_signal;
  if (signal == 0) return;
  ::signal(signal, SIG_DFL);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace host
