/*
 * Starts the worker with fork and execv, its standard error appended to the log file. pid_ carries
 * the state: it is positive while the child has not been reaped and -1 afterwards, so later calls
 * cannot signal or wait for a process id that the system has reused.
 */
#include "work_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/headless_run.h"

namespace scores_test {

WorkProcess::WorkProcess(const std::string& db, const std::filesystem::path& log,
                         const std::vector<std::string>& args,
                         const std::vector<std::string>& prefix)
    : log_(log) {
  std::vector<std::string> argv = prefix;
  for (const auto& arg : {std::string(PEMI2_SCORES_BINARY), std::string("work"), "--db=" + db}) {
    argv.push_back(arg);
  }
  argv.insert(argv.end(), args.begin(), args.end());
  const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log_fd < 0) throw std::runtime_error("cannot open " + log.string());
  pid_ = fork();
  if (pid_ == 0) {
    const int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
    dup2(log_fd, STDERR_FILENO);
    std::vector<char*> raw;
    for (auto& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    // execv does not search PATH, so a prefix must begin with the path of its program.
    execv(raw[0], raw.data());
    _exit(127);
  }
  close(log_fd);
  if (pid_ < 0) throw std::runtime_error("fork failed");
}

WorkProcess::~WorkProcess() { kill_hard(); }

void WorkProcess::signal(int number) const {
  if (pid_ > 0) kill(pid_, number);
}

int WorkProcess::wait(int seconds) {
  if (pid_ <= 0) return -1;
  // Twenty polls of 50 ms make up each second.
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // An end by signal is told apart from an exit: SIGKILL, number 9, gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

void WorkProcess::kill_hard() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string WorkProcess::log() const { return headless::read_file(log_); }

}  // namespace scores_test
