// `pemi2-scores work` as an operator runs it on another machine: a real process with its
// standard error in a log file, that a test can stop, continue, end or kill.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace scores_test {

class WorkProcess {
 public:
  // pemi2-scores work --db=`db` with `args` after it, run by `prefix` when there is one (a
  // program that runs the rest of its command line); its log in `log`.
  WorkProcess(const std::string& db, const std::filesystem::path& log,
              const std::vector<std::string>& args = {},
              const std::vector<std::string>& prefix = {});
  ~WorkProcess();  // killed, if it still runs
  WorkProcess(const WorkProcess&) = delete;
  WorkProcess& operator=(const WorkProcess&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int number) const;
  // Its exit status once it has ended, waiting up to `seconds`; -1 when it has not.
  int wait(int seconds);
  void kill_hard();
  std::string log() const;

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
};

}  // namespace scores_test
