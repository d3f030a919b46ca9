/*
 * Starts a program with its output and error sent to two temporary files, waits for it to end,
 * then reads the files back and deletes them; unlike a pipe, a file cannot fill up and stall the
 * program while nobody reads.
 */
#include "support/tool_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tool_run {
namespace {

std::string slurp_and_remove(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  std::remove(path.c_str());
  return text.str();
}

}  // namespace

Output run(const std::string& program, const std::vector<std::string>& args) {
  char out_name[] = "/tmp/pemi2-tool-out-XXXXXX";
  char err_name[] = "/tmp/pemi2-tool-err-XXXXXX";
  const int out_fd = mkstemp(out_name), err_fd = mkstemp(err_name);
  if (out_fd < 0 || err_fd < 0) throw std::runtime_error("mkstemp failed");
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // These point into argv_text, which must not change from here until execv.
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execv(argv[0], argv.data());
    // Reached only if execv fails; the caller then sees status 127.
    _exit(127);
  }
  close(out_fd);
  close(err_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  Output result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = slurp_and_remove(out_name);
  result.err = slurp_and_remove(err_name);
  return result;
}

}  // namespace tool_run
