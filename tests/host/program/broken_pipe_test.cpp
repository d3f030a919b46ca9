// A reader that goes away (`pemi2 --frame-log=- | head -c 100`, a FIFO whose reader leaves):
// the program says so in one line and ends with status 3, never killed by SIGPIPE unsaid.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

struct Ending {
  bool signalled = false;
  int status = -1;
  std::string err;
};

// Runs `args` with standard output a pipe whose reader has already gone, as a shell starts
// a program (SIGPIPE at its default).
Ending run_into_a_closed_pipe(const std::vector<std::string>& args) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  close(ends[0]);
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(ends[1], 1);
    dup2(err, 2);
    signal(SIGPIPE, SIG_DFL);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(ends[1]);
  int status = 0;
  Ending ending;
  if (waitpid(pid, &status, 0) != pid) return ending;
  ending.signalled = WIFSIGNALED(status);
  ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err("err.txt");
  ending.err.assign(std::istreambuf_iterator<char>(err), {});
  return ending;
}

TEST(BrokenPipe, AReaderThatGoesAwayIsOneLineAndStatusThree) {
  ScratchDirectory scratch;
  fs::copy_file(std::string(PEMI2_PI_SAMPLES) + "/mg_16c_33x17.pi", "in.pi");
  const std::string game = PEMI2_BINARY, tool = PEMI2_PI_TOOL;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } const cases[] = {
      {{game, "--headless", "--data-dir=.", "--until=50", "--frame-log=-"},
       "pemi2: cannot write the frame log to standard output: Broken pipe"},
      {{game, "--headless", "--data-dir=.", "--until=50"},
       "pemi2: cannot write standard output: Broken pipe"},
      {{tool, "info", "in.pi"}, "pemi2-pi: cannot write standard output: Broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const Ending ending = run_into_a_closed_pipe(c.args);
    EXPECT_FALSE(ending.signalled) << "killed by SIGPIPE";
    EXPECT_EQ(ending.status, 3);
    EXPECT_EQ(ending.err, c.message + "\n");
  }
}

}  // namespace
