// The sending thread ends whenever its run does, however soon: a stop that came between the
// thread's look at its queue and its wait was once missed, and the run's end then waited for
// the thread for ever.
#ifdef PEMI2_SCORES_BINARY

#include "score_sender.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/scratch_directory.h"

namespace {

TEST(ScoreSender, AFinishAtOnceAlwaysEndsTheThread) {
  const ScratchDirectory folder;
  const pid_t child = fork();
  if (child == 0) {
    // Nothing waits in the outbox and no game is played, so no server is ever reached.
    for (int i = 0; i < 20000; ++i) {
      host::ScoreSender sender("http://127.0.0.1:9", "Tester", std::string(43, 'k'),
                               folder.path().string(), std::nullopt);
      // A stop at every moment of the thread's start, its look at the queue among them.
      const auto start = std::chrono::steady_clock::now();
      while (std::chrono::steady_clock::now() - start < std::chrono::nanoseconds(i % 4000)) {
      }
      sender.finish(i % 2 == 0);
    }
    _exit(0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "a sender's finish never ended";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

#endif
