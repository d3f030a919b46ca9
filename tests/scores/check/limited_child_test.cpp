// The child that checks a replay, shut in by the probe program: what it may not do it cannot,
// and each limit ends it with its own reason.
#include "limited_child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "check_protocol.h"
#include "support/headless_run.h"

namespace {

namespace fs = std::filesystem;

// A folder for the probe, in a folder that also holds a file it must not read.
class Box {
 public:
  Box() {
    std::string pattern = (fs::temp_directory_path() / "pemi2-probe-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    fs::create_directory(root_ / "box");
    std::ofstream(root_ / "outside.txt") << "not yours\n";
  }
  ~Box() { fs::remove_all(root_); }
  std::string folder() const { return (root_ / "box").string(); }
  std::string outside() const { return (root_ / "outside.txt").string(); }
  std::string log() const { return (root_ / "probe.log").string(); }

  // Runs the probe and reads its "what: outcome" lines.
  scores::ChildEnd run(const std::vector<std::string>& args,
                       const scores::ChildLimits& limits = {}) {
    std::vector<std::string> command = {PEMI2_CHECK_PROBE};
    command.insert(command.end(), args.begin(), args.end());
    const scores::ChildEnd end = scores::run_limited_child(command, folder(), log(), limits);
    told.clear();
    fs::remove(log());
    std::istringstream lines(end.said);
    for (std::string line; std::getline(lines, line);) {
      const auto colon = line.find(": ");
      if (colon != std::string::npos) told[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return end;
  }
  std::map<std::string, std::string> told;

 private:
  fs::path root_;
};

TEST(CheckConfinement, TheChildReachesNoNetworkProgramOrOtherProcess) {
  Box box;
  const scores::ChildEnd end = box.run({"confine", box.outside()});
  ASSERT_TRUE(end.exited && end.status == 0) << end.said;
  EXPECT_EQ(box.told["filter"], "set");
  for (const char* refused : {"inet socket", "unix socket", "execve", "fork", "signal the parent",
                              "signal its group", "ptrace the parent", "chroot again"}) {
    EXPECT_EQ(box.told[refused], "EPERM") << refused;
  }
  EXPECT_EQ(box.told["write here"], "allowed");     // the game keeps its files there
  EXPECT_EQ(box.told["signal itself"], "allowed");  // as abort does
  EXPECT_TRUE(fs::exists(fs::path(box.folder()) / "mine.txt"));
}

TEST(CheckConfinement, TheChildReadsNoFileOutsideItsFolder) {
  Box box;
  box.run({"confine", box.outside()});
  if (box.told["files"] != "confined") {
    GTEST_SKIP() << "this machine lets no child shut its files in: " << box.told["files"];
  }
  for (const char* refused : {"read /etc/passwd", "read outside by path", "read outside by .."}) {
    EXPECT_EQ(box.told[refused], "ENOENT") << refused;
  }
}

TEST(CheckConfinement, WhereNoNamespaceNorChrootIsAllowedTheFilterStillHolds) {
  Box box;
  box.run({"contain", PEMI2_CHECK_PROBE, "confine", box.outside()});
  EXPECT_EQ(box.told["filter"], "set");
  EXPECT_EQ(box.told["files"],
            "open (unshare: Operation not permitted; chroot: Operation not permitted)");
  for (const char* refused : {"inet socket", "execve", "signal the parent", "chroot again"}) {
    EXPECT_EQ(box.told[refused], "EPERM") << refused;
  }
}

TEST(CheckConfinement, TheChildHasNoneOfTheParentsOpenFiles) {
  Box box;
  // As another thread of a server might have it open, without O_CLOEXEC.
  const int held = open(box.outside().c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  box.run({"files"});
  close(held);
  EXPECT_EQ(box.told["open beyond the standard three"], "0");
}

TEST(CheckLimits, EachLimitEndsTheChildWithItsReason) {
  struct Case {
    const char* what;
    scores::ChildLimits limits;
    std::string reason;
  };
  scores::ChildLimits one_second;
  one_second.cpu_seconds = 1;
  scores::ChildLimits short_wait;
  short_wait.wall_seconds = 0.5;
  scores::ChildLimits small_files;
  small_files.file_bytes = 1 << 20;
  const Case cases[] = {
      {"spin", one_second, "used more than 1 s of CPU"},
      {"hang", short_wait, "took longer than 0.5 s"},
      {"crash", {}, "crashed (signal 11)"},
      {"grow", small_files, "wrote a file larger than 1 MiB"},
  };
  for (const Case& limit : cases) {
    SCOPED_TRACE(limit.what);
    Box box;
    const scores::ChildEnd end = box.run({limit.what}, limit.limits);
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(scores::describe_signal_end(end, limit.limits), limit.reason);
  }
}

// On a busy machine a child waits for a processor: that time is not its own, and a check that
// needs all its CPU is ended by the CPU limit, not by the wall clock. Here a rival that spins
// shares the one processor with it, which doubles its time.
TEST(CheckLimits, WaitingForTheProcessorIsNotCountedAgainstTheChild) {
  scores::ChildLimits limits;
  limits.cpu_seconds = 1;
  limits.wall_seconds = 1.5;  // less than the 2 s or so a second of half a processor takes
  scores::ChildEnd end;
  bool shared = false;
  // On a thread of its own, so that only it, the rival and the child are held to one processor.
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0) return;
    const pid_t rival = fork();
    if (rival == 0) {
      volatile int spinning = 1;
      while (spinning) {
      }
    }
    if (rival < 0) return;
    shared = true;
    Box box;
    end = box.run({"spin"}, limits);
    kill(rival, SIGKILL);
    waitpid(rival, nullptr, 0);
  }).join();
  if (!shared) GTEST_SKIP() << "no processor to share";
  EXPECT_FALSE(end.out_of_time);
  EXPECT_EQ(scores::describe_signal_end(end, limits), "used more than 1 s of CPU");
}

TEST(CheckLimits, FewFilesAreOpenAtOnce) {
  Box box;
  box.run({"open-many"});
  // Its three standard files and thirteen more.
  EXPECT_EQ(box.told["opened"], "13 (EMFILE)");
}

TEST(CheckLimits, MemoryPastTheLimitIsNotGiven) {
  if (!scores::kMemoryLimited) GTEST_SKIP() << "a sanitizer's build runs with no memory limit";
  Box box;
  scores::ChildLimits small;
  small.memory_bytes = 256ull << 20;
  const scores::ChildEnd end = box.run({"allocate"}, small);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.status, scores::kOutOfMemoryStatus);
  EXPECT_EQ(box.told["allocated"], "out of memory");
  // Under the default limit the same gigabyte is refused too: twice the check's memory.
  EXPECT_EQ(box.run({"allocate"}).status, scores::kOutOfMemoryStatus);
}

}  // namespace
