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
#include <cstdio>
#include <cstring>

namespace scores {
namespace {

struct Limit {
  int resource;
  rlimit value;
};

std::vector<Limit> limits_for(const ChildLimits& limits) {
  const auto cpu = static_cast<rlim_t>(std::ceil(std::max(limits.cpu_seconds, 1.0)));
  // At the soft CPU limit SIGXCPU, a second later SIGKILL if that was caught.
  std::vector<Limit> all = {{RLIMIT_CPU, {cpu, cpu + 1}},
                            {RLIMIT_FSIZE, {limits.file_bytes, limits.file_bytes}},
                            {RLIMIT_NOFILE, {limits.open_files, limits.open_files}},
                            {RLIMIT_CORE, {0, 0}}};
  if (kMemoryLimited) all.push_back({RLIMIT_AS, {limits.memory_bytes, limits.memory_bytes}});
  return all;
}

// In the child between fork and exec, where the parent has other threads: only calls that
// are async-signal-safe.
[[noreturn]] void become_child(pid_t parent, char* const* argv, const char* folder, int log,
                               const std::vector<Limit>& limits) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const int signal : {SIGPIPE, SIGXCPU, SIGXFSZ, SIGTERM, SIGINT, SIGHUP}) {
    ::signal(signal, SIG_DFL);
  }
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);  // the parent ended before that took hold
  if (chdir(folder) != 0) _exit(127);
  const int in = open("/dev/null", O_RDONLY);
  const int out = open("/dev/null", O_WRONLY);
  if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(log, 2) < 0) {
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

// How long the child has waited for a processor while it could run (its run queue's delay in
// /proc/PID/schedstat), so that the wall-clock bound counts only its own time: a busy machine
// slows a check, it does not fail it. 0 where the kernel does not tell.
std::chrono::nanoseconds time_kept_waiting(pid_t child) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(child));
  std::FILE* file = std::fopen(path, "re");
  if (!file) return std::chrono::nanoseconds(0);
  unsigned long long running = 0, waiting = 0;
  const bool read = std::fscanf(file, "%llu %llu", &running, &waiting) == 2;
  std::fclose(file);
  return std::chrono::nanoseconds(read ? static_cast<std::int64_t>(waiting) : 0);
}

// What the child wrote on its standard error, read from the parent's own descriptor, so that
// whatever the child does to the file's name (a link to another file) is nothing to the
// parent: the whole where it is short, else its start and its end.
std::string read_what_was_said(int log) {
  constexpr off_t kPart = 32 << 10;
  const off_t size = lseek(log, 0, SEEK_END);
  std::string said;
  auto read_part = [&](off_t from, off_t length) {
    std::string part(static_cast<std::size_t>(length), '\0');
    const ssize_t got = pread(log, part.data(), part.size(), from);
    said += part.substr(0, got > 0 ? static_cast<std::size_t>(got) : 0);
  };
  if (size <= 2 * kPart) {
    read_part(0, std::max<off_t>(size, 0));
  } else {
    read_part(0, kPart);
    said += "\n";
    read_part(size - kPart, kPart);
  }
  return said;
}

std::string whole_or_tenths(double value) {
  char text[32];
  std::snprintf(text, sizeof text, value == std::floor(value) ? "%.0f" : "%.1f", value);
  return text;
}

}  // namespace

ChildEnd run_limited_child(const std::vector<std::string>& args, const std::string& folder,
                           const std::string& log, const ChildLimits& limits) {
  ChildEnd end;
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::vector<Limit> rlimits = limits_for(limits);
  const int log_file = open(log.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (log_file < 0) {
    end.error = errno;
    return end;
  }
  const auto started = std::chrono::steady_clock::now();
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) become_child(parent, argv.data(), folder.c_str(), log_file, rlimits);
  if (child < 0) {
    end.error = errno;
    close(log_file);
    return end;
  }
  end.started = true;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  // The bound, before the time the child spent waiting for a processor is added to it.
  const auto bound = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(limits.wall_seconds));
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t got = wait4(child, &status, WNOHANG, &usage);
    if (got == child) break;
    if (got < 0 && errno != EINTR) {  // reaped by another: SIGCHLD ignored, or a waitpid(-1)
      end.error = errno;
      end.lost = true;
      kill(child, SIGKILL);
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto deadline = bound + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      time_kept_waiting(child));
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
  end.said = read_what_was_said(log_file);
  close(log_file);
  end.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  end.exited = WIFEXITED(status);
  end.status = end.exited ? WEXITSTATUS(status) : 0;
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return end;
}

std::string describe_signal_end(const ChildEnd& end, const ChildLimits& limits) {
  const auto cpu_limit = static_cast<long long>(std::ceil(std::max(limits.cpu_seconds, 1.0)));
  if (end.lost) return "its end could not be waited for: " + std::string(std::strerror(end.error));
  if (end.out_of_time) return "took longer than " + whole_or_tenths(limits.wall_seconds) + " s";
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
