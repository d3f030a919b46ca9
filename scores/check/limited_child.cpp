#include "limited_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>

namespace scores {
namespace {

struct Limit {
  int resource;
  rlimit value;
};

std::vector<Limit> limits_for(const ChildLimits& limits) {
  const auto cpu = static_cast<rlim_t>(std::ceil(std::max(limits.cpu_seconds, 1.0)));
  // At the soft CPU limit SIGXCPU, a second later SIGKILL if that was caught.
  return {{RLIMIT_CPU, {cpu, cpu + 1}},
          {RLIMIT_AS, {limits.memory_bytes, limits.memory_bytes}},
          {RLIMIT_FSIZE, {limits.file_bytes, limits.file_bytes}},
          {RLIMIT_NOFILE, {limits.open_files, limits.open_files}},
          {RLIMIT_CORE, {0, 0}}};
}

// In the child between fork and exec, where the parent has other threads: only calls that
// are async-signal-safe.
[[noreturn]] void become_child(char* const* argv, const char* folder, const char* log,
                               const std::vector<Limit>& limits) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const int signal : {SIGPIPE, SIGXCPU, SIGXFSZ, SIGTERM, SIGINT, SIGHUP}) {
    ::signal(signal, SIG_DFL);
  }
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (chdir(folder) != 0) _exit(127);
  const int in = open("/dev/null", O_RDONLY);
  const int out = open("/dev/null", O_WRONLY);
  const int err = open(log, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
    _exit(127);
  }
  // Whatever the parent's other threads opened without O_CLOEXEC stays behind.
  if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
    for (int fd = 3; fd < 65536; ++fd) close(fd);
  }
  for (const Limit& limit : limits) {
    if (setrlimit(limit.resource, &limit.value) != 0) _exit(127);
  }
  char* const environment[] = {nullptr};
  execve(argv[0], argv, environment);
  _exit(127);
}

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Waits up to `milliseconds` for the child to end: through its pidfd where the kernel has one,
// else in short steps.
void wait_a_while(int pidfd, int milliseconds) {
  if (pidfd >= 0) {
    pollfd watched{pidfd, POLLIN, 0};
    poll(&watched, 1, milliseconds);
    return;
  }
  const timespec step{0, 10'000'000};
  nanosleep(&step, nullptr);
}

}  // namespace

ChildEnd run_limited_child(const std::vector<std::string>& args, const std::string& folder,
                           const std::string& log, const ChildLimits& limits) {
  ChildEnd end;
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::vector<Limit> rlimits = limits_for(limits);
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) become_child(argv.data(), folder.c_str(), log.c_str(), rlimits);
  if (child < 0) return end;
  end.started = true;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  const auto deadline = started + std::chrono::duration<double>(limits.wall_seconds);
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t got = wait4(child, &status, WNOHANG, &usage);
    if (got == child) break;
    if (got < 0 && errno != EINTR) break;  // not ours to wait for: never here but by misuse
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      kill(child, SIGKILL);
      end.out_of_time = true;
      while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
      }
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    wait_a_while(pidfd, static_cast<int>(std::min<long long>(left.count() + 1, 1000)));
  }
  if (pidfd >= 0) close(pidfd);
  end.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  end.exited = WIFEXITED(status);
  end.status = end.exited ? WEXITSTATUS(status) : 0;
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return end;
}

std::string describe_signal_end(const ChildEnd& end, const ChildLimits& limits) {
  const auto cpu_limit = static_cast<long long>(std::ceil(std::max(limits.cpu_seconds, 1.0)));
  if (end.out_of_time) {
    return "took longer than " + std::to_string(static_cast<long long>(limits.wall_seconds)) + " s";
  }
  if (end.signal == SIGXCPU ||
      (end.signal == SIGKILL && end.cpu_seconds >= static_cast<double>(cpu_limit))) {
    return "used more than " + std::to_string(cpu_limit) + " s of CPU";
  }
  if (end.signal == SIGXFSZ) {
    return "wrote a file larger than " + std::to_string(limits.file_bytes >> 20) + " MiB";
  }
  return "crashed (signal " + std::to_string(end.signal) + ")";
}

}  // namespace scores
