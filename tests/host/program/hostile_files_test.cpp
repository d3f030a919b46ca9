// The score file and the splash when what lies under their names is not a plain small file:
// a device, a FIFO, a file far larger than any score, one that cannot be read, a symbolic
// link, a disk that fills up at the first run. Run as a player runs the game, headless.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pi/pi_decoder.h"
#include "support/directory_state.h"
#include "support/headless_run.h"
#include "support/private_mount.h"

namespace {

namespace fs = std::filesystem;
using headless::Result;
using headless::Sandbox;

const std::string kTime = "--time=946684800";
const std::string kBestRow = std::string(31, ' ') + "High Score is ";
// The first game without input scores 34: it beats 0.5 and not 99999.5.
constexpr const char* kBeaten = "0.5";
constexpr const char* kUnbeaten = "99999.5";

// A hang shows as a failed run, not as a test that never ends.
Result run_guarded(const Sandbox& sandbox, headless::RunOptions options = {}) {
  options.wrapper = {"/usr/bin/timeout", "-s", "KILL", "60"};
  return sandbox.run({kTime}, options);
}

// The score file could be neither read nor created: the message, then the ordinary end
// right after the splash, before any game.
void expect_ended_before_any_game(const Result& r) {
  EXPECT_EQ(r.exit_status, 0) << r.err;
  ASSERT_EQ(r.ending.why, "exit") << r.err;
  EXPECT_EQ(r.ending.v, 336) << "right after the splash";
  EXPECT_EQ(r.final_text()[1], "Thanks to playing!") << r.out;
}

struct NotAFile {
  const char* what;
  std::function<void(const fs::path& place)> make;
};

const std::vector<NotAFile> kNotFiles = {
    {"a link to a device that never ends",
     [](const fs::path& place) { fs::create_symlink("/dev/zero", place); }},
    {"a link to a device that is always empty",
     [](const fs::path& place) { fs::create_symlink("/dev/null", place); }},
    {"a link to itself",
     [](const fs::path& place) { fs::create_symlink(place.filename(), place); }},
    {"a FIFO nobody writes to",
     [](const fs::path& place) { ASSERT_EQ(mkfifo(place.c_str(), 0666), 0); }},
};

TEST(HostileFiles, AScoreFileThatIsNotARegularFileCanBeNeitherReadNorCreated) {
  for (const NotAFile& kind : kNotFiles) {
    SCOPED_TRACE(kind.what);
    Sandbox sandbox;
    const fs::path place = sandbox.dir() / "PEMI2.DAT";
    kind.make(place);
    const auto before = fs::symlink_status(place).type();
    expect_ended_before_any_game(run_guarded(sandbox));
    EXPECT_EQ(fs::symlink_status(place).type(), before) << "left as it was";
    EXPECT_EQ(entries(sandbox.dir()), std::vector<std::string>{"PEMI2.DAT"});
  }
}

TEST(HostileFiles, ASplashThatIsNotARegularFileIsOneThatCannotBeOpened) {
  for (const NotAFile& kind : kNotFiles) {
    SCOPED_TRACE(kind.what);
    Sandbox sandbox;
    kind.make(sandbox.dir() / "QX2.PI");
    const Result r = run_guarded(sandbox);
    ASSERT_EQ(r.ending.why, "idle") << r.err;
    EXPECT_EQ(r.at(1).text[0], "QX2.PI not found.");
    EXPECT_EQ(r.final_text()[12], kBestRow + "   3000.") << "the game went on as usual";
  }
}

// A splash beyond what any Pi file needs is refused by its size, before it is read (sparse
// here, so the test costs nothing), with the kit's message for a picture too large.
TEST(HostileFiles, ASplashLargerThanAnyPiFileIsRefused) {
  Sandbox sandbox;
  sandbox.write("QX2.PI", "Pi");
  fs::resize_file(sandbox.dir() / "QX2.PI", pc98::kPiMaxFileBytes + 1);
  const Result r = run_guarded(sandbox);
  ASSERT_EQ(r.ending.why, "idle") << r.err;
  EXPECT_EQ(r.at(1).text[0], "Out of memory.");
}

// Only the first 4 KiB count: a number that begins further on is not seen, and a file of
// 2 GiB (sparse, so the test costs nothing) reads like its first 4 KiB. Such a file is left
// alone when the game's score does not beat it.
TEST(HostileFiles, OnlyTheStartOfAFarLargerScoreFileIsRead) {
  struct Case {
    const char* what;
    std::string start;
    const char* best;
  };
  const std::vector<Case> cases = {
      {"a number within the first 4 KiB", std::string(4000, ' ') + kUnbeaten, "  99999."},
      {"a number beyond them", std::string(4096, ' ') + kUnbeaten, "   3000."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox sandbox;
    sandbox.write("PEMI2.DAT", c.start);
    const fs::path file = sandbox.dir() / "PEMI2.DAT";
    constexpr std::uintmax_t kHuge = std::uintmax_t{2} << 30;
    fs::resize_file(file, kHuge);
    const Result r = run_guarded(sandbox);
    ASSERT_EQ(r.ending.why, "idle") << r.err;
    EXPECT_EQ(r.final_text()[12], kBestRow + c.best);
    EXPECT_EQ(fs::file_size(file), kHuge);
  }
}

// A file that exists but cannot be read is never emptied or replaced, even where the
// directory would let the game do it.
TEST(HostileFiles, AnUnreadableScoreFileKeepsThePlayersBest) {
  Sandbox sandbox;
  sandbox.write("PEMI2.DAT", kUnbeaten);
  // Writable but not readable: the old creation path could empty it.
  fs::permissions(sandbox.dir() / "PEMI2.DAT",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
  fs::permissions(sandbox.dir(), fs::perms::all);
  headless::RunOptions options;
  options.unprivileged = true;  // as root, run as nobody so that the file is unreadable
  expect_ended_before_any_game(run_guarded(sandbox, options));
  fs::permissions(sandbox.dir() / "PEMI2.DAT", fs::perms::owner_read);
  EXPECT_EQ(sandbox.read("PEMI2.DAT"), kUnbeaten);
  EXPECT_EQ(entries(sandbox.dir()), std::vector<std::string>{"PEMI2.DAT"});
}

// The first file, made through a temporary file, has the mode any new file gets, as it had
// when it was opened with "w": not the private mode of a temporary file.
TEST(HostileFiles, TheFirstFileGetsTheModeOfAnyNewFile) {
  Sandbox sandbox;
  sandbox.write("any.new", "");
  ASSERT_EQ(run_guarded(sandbox).ending.why, "idle");
  EXPECT_EQ(sandbox.read("PEMI2.DAT"), "3000.000000");
  EXPECT_EQ(fs::status(sandbox.dir() / "PEMI2.DAT").permissions(),
            fs::status(sandbox.dir() / "any.new").permissions());
}

// A disk that is full at the first run: the file cannot be created, and no empty or cut
// file is left that would pass for a best score of nothing at the next run.
TEST(HostileFiles, AFirstFileThatCannotBeWrittenLeavesNothingBehind) {
  Sandbox sandbox;
  PrivateMount mount(sandbox.dir(), 64 * 1024);
  if (!mount.available()) GTEST_SKIP() << "no tmpfs for this test: " << mount.why_not();
  fill_up(sandbox.dir());
  expect_ended_before_any_game(run_guarded(sandbox));
  EXPECT_EQ(entries(sandbox.dir()), std::vector<std::string>{"filler"});
}

// A score file linked in from elsewhere (a synced folder, a dotfile repository) stays a
// link: saves and the first creation go to the file at the end of the chain.
TEST(HostileFiles, ALinkedScoreFileStaysLinked) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link name, what it holds
    const char* content;  // of sync/best.dat before the run; nullptr: absent
    const char* after;    // of sync/best.dat after the run; nullptr: the new best
  };
  // The new best, as the same game saves it to a plain file.
  Sandbox plain;
  plain.write("PEMI2.DAT", kBeaten);
  ASSERT_EQ(run_guarded(plain).ending.why, "idle");
  const std::string new_best = plain.read("PEMI2.DAT");
  ASSERT_NE(new_best, kBeaten);

  const std::vector<Case> cases = {
      {"a link saved through", {{"PEMI2.DAT", "../sync/best.dat"}}, kBeaten, nullptr},
      {"a chain of relative links",
       {{"PEMI2.DAT", "../links/hop"}, {"../links/hop", "../sync/best.dat"}},
       kBeaten,
       nullptr},
      {"a dangling link is created through",
       {{"PEMI2.DAT", "../sync/best.dat"}},
       nullptr,
       "3000.000000"},
      {"a link not beaten stays as it was",
       {{"PEMI2.DAT", "../sync/best.dat"}},
       kUnbeaten,
       kUnbeaten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox sandbox;
    const fs::path root = sandbox.dir().parent_path(), sync = root / "sync";
    fs::create_directories(sync);
    fs::create_directories(root / "links");
    for (const auto& [name, to] : c.links) fs::create_symlink(to, sandbox.dir() / name);
    if (c.content) sandbox.write("../sync/best.dat", c.content);

    const Result r = run_guarded(sandbox);
    ASSERT_EQ(r.ending.why, "idle") << r.err;
    for (const auto& [name, to] : c.links) {
      ASSERT_TRUE(fs::is_symlink(sandbox.dir() / name)) << name;
      EXPECT_EQ(fs::read_symlink(sandbox.dir() / name), to);
    }
    EXPECT_EQ(sandbox.read("../sync/best.dat"), c.after ? c.after : new_best);
    EXPECT_EQ(entries(sync), std::vector<std::string>{"best.dat"}) << "nothing left beside it";
  }
}

// A dangling link into a directory that does not exist cannot be followed to a new file.
TEST(HostileFiles, ADanglingLinkIntoNoDirectoryCannotBeCreated) {
  Sandbox sandbox;
  fs::create_symlink("../nowhere/best.dat", sandbox.dir() / "PEMI2.DAT");
  expect_ended_before_any_game(run_guarded(sandbox));
  EXPECT_TRUE(fs::is_symlink(sandbox.dir() / "PEMI2.DAT"));
  EXPECT_FALSE(fs::exists(sandbox.dir().parent_path() / "nowhere"));
}

}  // namespace
