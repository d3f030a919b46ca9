// The child that `--verify` runs ends with it: a SIGTERM, SIGINT or SIGHUP to the program is
// passed on to the child, the scratch folder is removed and the program ends by that signal;
// on Linux a program killed outright takes its child with it, and its folder goes all the same. The
// replay claims an end far beyond its game, so the child is still playing when the signal comes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include "support/directory_state.h"
#include "support/headless_run.h"

namespace {

namespace fs = std::filesystem;
using headless::Sandbox;

const fs::path kReplays = fs::path(PEMI2_SOURCE_DIR) / "tests" / "data" / "replays";

// The process's parent and state from /proc; state 0 where it is gone.
struct ProcessState {
  pid_t parent = 0;
  char state = 0;
};

ProcessState state_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const auto close = stat.rfind(')');
  ProcessState found;
  if (close == std::string::npos || close + 4 >= stat.size()) return found;
  found.state = stat[close + 2];
  found.parent = static_cast<pid_t>(std::stol(stat.substr(close + 4)));
  return found;
}

bool gone(pid_t pid) {
  const char state = state_of(pid).state;
  return state == 0 || state == 'Z' || state == 'X';
}

std::string command_line_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The child that plays the replay (the program also leaves a guard for its scratch folder).
pid_t child_of(pid_t parent) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (state_of(pid).parent == parent &&
        command_line_of(pid).find("--headless") != std::string::npos) {
      return pid;
    }
  }
  return 0;
}

// Polls `done` every 10 ms for up to 30 s.
template <typename Done>
bool eventually(const Done& done) {
  for (int tries = 0; tries < 3000; ++tries) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// `pemi2 --verify=long.pemi2replay` in the sandbox, its scratch folders under `tmp`.
pid_t start_verify(const Sandbox& sandbox, const fs::path& tmp) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(sandbox.dir().c_str()) != 0) _exit(126);
    setenv("TMPDIR", tmp.c_str(), 1);
    freopen("/dev/null", "w", stdout);
    execl(PEMI2_BINARY, PEMI2_BINARY, "--verify=long.pemi2replay", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The replay of a short game whose end is claimed millions of blanks later.
void write_long_replay(const Sandbox& sandbox) {
  sandbox.write("run.txt", headless::read_file(kReplays / "random_1.txt"));
  ASSERT_EQ(sandbox.run({"--input=run.txt", "--make-replay=good.pemi2replay"}).exit_status, 0);
  const std::string good = sandbox.read("good.pemi2replay");
  const std::string end = "8000000";  // the longest replay is 8388608 blanks
  sandbox.write("long.pemi2replay",
                std::regex_replace(good, std::regex("#replay end [0-9]+"), "#replay end " + end) +
                    end + " 0 0 0\n");
}

TEST(ReplayChild, EndsWithTheProgramAndLeavesNoScratchFolder) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    const Sandbox sandbox;
    const fs::path tmp = sandbox.beside("tmp");
    fs::create_directory(tmp);
    write_long_replay(sandbox);
    const pid_t parent = start_verify(sandbox, tmp);
    ASSERT_GT(parent, 0);
    pid_t child = 0;
    const bool started = eventually([&] { return (child = child_of(parent)) != 0; });
    // The child runs the replay once its output file is open in the scratch folder.
    const bool playing = started && eventually([&] {
                           for (const auto& scratch : fs::directory_iterator(tmp)) {
                             if (fs::exists(scratch.path() / "run.txt")) return true;
                           }
                           return false;
                         });
    kill(parent, signal);
    int status = 0;
    const bool ended = eventually([&] { return waitpid(parent, &status, WNOHANG) == parent; });
    if (!ended) {
      kill(parent, SIGKILL);
      waitpid(parent, &status, 0);
    }
    const bool child_ended = child != 0 && eventually([&] { return gone(child); });
    if (!child_ended && child != 0) kill(child, SIGKILL);
    ASSERT_TRUE(started && playing) << "the child never started";
    ASSERT_TRUE(ended) << "the program went on after the signal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_TRUE(child_ended) << "the child " << child << " went on playing";
    // However the program ended, its scratch folder goes (outright killed, once its child is
    // gone too).
    eventually([&] { return entries(tmp).empty(); });
    EXPECT_EQ(entries(tmp), std::vector<std::string>{});
  }
}

}  // namespace
