// The files a whole session touches, as strace sees the system calls: in the current
// directory only the splash image, the best-score file and the temporary file beside it
// (created exclusively), elsewhere only what an option names; nothing else is written,
// renamed, removed or made anywhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/headless_run.h"

namespace {

namespace fs = std::filesystem;

const char kStrace[] = "/usr/bin/strace";

struct Call {
  std::string name, line;
  std::vector<std::string> paths;
  bool writes = false;     // opened for writing or creating
  bool exclusive = false;  // O_EXCL
};

// The calls strace logged that name paths, with the paths as the program gave them.
std::vector<Call> file_calls(const fs::path& trace) {
  static const std::regex call(R"(^(?:\d+ +)?([a-z0-9_]+)\((.*)\) += (-?\d+))");
  static const std::regex path("\"((?:[^\"\\\\]|\\\\.)*)\"");
  std::vector<Call> calls;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, call) || m[3] == "-1") continue;  // failed calls did nothing
    Call c{m[1], line, {}, false, false};
    const std::string args = m[2];
    for (auto it = std::sregex_iterator(args.begin(), args.end(), path);
         it != std::sregex_iterator(); ++it) {
      c.paths.push_back((*it)[1]);
    }
    c.writes = args.find("O_WRONLY") != std::string::npos ||
               args.find("O_RDWR") != std::string::npos ||
               args.find("O_CREAT") != std::string::npos || c.name == "creat";
    c.exclusive = args.find("O_EXCL") != std::string::npos;
    calls.push_back(c);
  }
  return calls;
}

// System calls that change the file system by name (renames apart).
const std::set<std::string> kChanges = {
    "unlink",   "unlinkat",  "mkdir",   "mkdirat",  "rmdir",  "link",      "linkat",
    "symlink",  "symlinkat", "chmod",   "fchmodat", "chown",  "lchown",    "fchownat",
    "truncate", "mknod",     "mknodat", "utime",    "utimes", "utimensat", "futimesat"};

bool is_temp(const std::string& name) {
  return name.rfind("PEMI2.DAT.new-", 0) == 0 && name.size() == 20;
}

TEST(FileAccess, ASessionTouchesOnlyItsOwnFilesAndWhatItsOptionsName) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "no strace (Debian package strace)";
  headless::Sandbox sandbox;
  const fs::path game = sandbox.dir(), outside = game.parent_path() / "out";
  sandbox.write("PEMI2.DAT", "0.5");  // the first game beats it: a save
  sandbox.write("qx2.pi", "Pi, but not a usable one");
  // A click at the results of the first game, then the right button: two games.
  sandbox.write("in.txt", "600 0 0 1\n601 0 0 0\n1500 0 0 2\n");
  const fs::path trace = outside / "trace.txt", record = outside / "record.txt",
                 shot = outside / "shot.png";
  headless::RunOptions options;
  options.wrapper = {
      kStrace, "-f", "-qq", "-o", trace.string(), "-e", "trace=%file,creat,open,openat,openat2"};
  const headless::Result r =
      sandbox.run({"--time=946684800", "--input=in.txt", "--record=" + record.string(),
                   "--screenshot=350:" + shot.string()},
                  options);
  if (r.exit_status != 0 && r.err.rfind("strace: ", 0) == 0) {
    GTEST_SKIP() << "strace cannot trace here: " << r.err;
  }
  ASSERT_EQ(r.ending.why, "exit") << r.err;

  const std::set<std::string> read_here = {".", "qx2.pi", "PEMI2.DAT", "in.txt"};
  const std::set<std::string> written_outside = {(outside / "frames.jsonl").string(),
                                                 record.string(), shot.string()};
  const std::vector<Call> calls = file_calls(trace);
  ASSERT_FALSE(calls.empty()) << "nothing traced";
  int saves = 0;
  bool execs = false;
  for (const Call& c : calls) {
    SCOPED_TRACE(c.line);
    if (c.name == "execve") {
      EXPECT_FALSE(execs) << "the program starts no other program";
      execs = true;
      continue;
    }
    const bool opens =
        c.name == "open" || c.name == "openat" || c.name == "openat2" || c.name == "creat";
    if (opens) {
      ASSERT_FALSE(c.paths.empty());
      const std::string& p = c.paths.front();
      const bool absolute = !p.empty() && p[0] == '/';
      if (c.writes) {
        const bool ours = p == "PEMI2.DAT" || (is_temp(p) && c.exclusive);
        EXPECT_TRUE(ours || written_outside.count(p)) << "writes " << p;
      } else if (!absolute || p.rfind(game.string(), 0) == 0) {
        EXPECT_TRUE(read_here.count(p) || is_temp(p)) << "reads " << p;
      }
      continue;
    }
    if (c.name == "rename" || c.name == "renameat" || c.name == "renameat2") {
      ASSERT_EQ(c.paths.size(), 2u);
      EXPECT_TRUE(is_temp(c.paths[0]) && c.paths[1] == "PEMI2.DAT");
      ++saves;
      continue;
    }
    if (kChanges.count(c.name)) {
      EXPECT_TRUE(c.paths.size() == 1 && is_temp(c.paths[0])) << "changes the file system";
    }
  }
  EXPECT_GE(saves, 1) << "the new best score was saved";
  EXPECT_TRUE(fs::exists(record) && fs::exists(shot));
}

}  // namespace

// Told to play in another folder, it writes only into that folder (made) and the files that
// its options name, which it takes from where it started; it writes nothing where it started.
TEST(FileAccess, AGameInItsOwnFolderWritesOnlyThereAndWhatItsOptionsName) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "no strace (Debian package strace)";
  headless::Sandbox sandbox;
  const fs::path start = sandbox.dir(), data = sandbox.beside("data"), own = data / "pemi2";
  sandbox.write("in.txt", "600 0 0 1\n601 0 0 0\n1500 0 0 2\n");
  const fs::path trace = sandbox.beside("out") / "trace.txt";
  headless::RunOptions options;
  options.wrapper = {kStrace,
                     "-f",
                     "-qq",
                     "-o",
                     trace.string(),
                     "-e",
                     "trace=%file,creat,open,openat,openat2,chdir"};
  const headless::Result r =
      sandbox.run({"--time=946684800", "--input=in.txt", "--record=record.txt",
                   "--screenshot=350:shot.png", "--data-dir=" + own.string()},
                  options);
  if (r.exit_status != 0 && r.err.rfind("strace: ", 0) == 0) {
    GTEST_SKIP() << "strace cannot trace here: " << r.err;
  }
  ASSERT_EQ(r.ending.why, "exit") << r.err;

  const std::set<std::string> named = {(sandbox.beside("out") / "frames.jsonl").string(),
                                       (start / "record.txt").string(),
                                       (start / "shot.png").string()};
  // Before it moves, a relative path is in the folder it started in; after, in its own.
  bool moved = false;
  auto in_own = [&](const std::string& p) {
    return p.rfind(own.string() + "/", 0) == 0 || (moved && !p.empty() && p[0] != '/');
  };
  for (const Call& c : file_calls(trace)) {
    SCOPED_TRACE(c.line);
    if (c.name == "chdir") {
      EXPECT_EQ(c.paths, std::vector<std::string>{own.string()});
      moved = true;
    } else if (c.name == "open" || c.name == "openat" || c.name == "openat2" || c.name == "creat") {
      ASSERT_FALSE(c.paths.empty());
      if (c.writes) {
        EXPECT_TRUE(in_own(c.paths[0]) || named.count(c.paths[0])) << "writes";
      }
    } else if (c.name == "mkdir" || c.name == "mkdirat") {
      const fs::path made = c.paths.at(0);
      EXPECT_TRUE(made == data || made == own) << "makes a folder";
    } else if (c.name == "rename" || c.name == "renameat" || c.name == "renameat2") {
      ASSERT_EQ(c.paths.size(), 2u);
      EXPECT_TRUE(moved && is_temp(c.paths[0]) && c.paths[1] == "PEMI2.DAT");
    } else if (kChanges.count(c.name)) {
      EXPECT_TRUE(c.paths.size() == 1 && moved && is_temp(c.paths[0])) << "changes the file system";
    }
  }
  EXPECT_TRUE(moved);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(start)) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"in.txt", "record.txt", "shot.png"}));
  EXPECT_TRUE(fs::exists(own / "PEMI2.DAT"));
}
