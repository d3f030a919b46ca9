// The best-score file as players leave it: edited by hand, made read-only, linked far away,
// in a folder that takes no new file, present under several spellings. Each case is a whole
// headless game over that beats or misses the best it read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/headless_run.h"

namespace {

namespace fs = std::filesystem;
using headless::Sandbox;

// Each case builds a fresh sandbox folder with the score file in some awkward state, runs one
// whole game in it and compares what is left with exact expectations. The table in the test holds
// a setup function, the choice of game, the expected screen rows, the folder's contents and the
// error output. One loop carries every case through the same steps: input script, setup, run,
// checks. The clock is pinned to the first second of 2000 in UTC, which makes the time stamp in a
// kept file's name predictable.
const std::string kTime = "--time=946684800";

std::string at_column(int column, const std::string& text) {
  return std::string(column, ' ') + text;
}

// The recorded dodging game cut after vblank 2300: it scores 3122.3, past the default best.
std::string dodging_past_the_default() {
  std::ifstream in(std::string(PEMI2_SOURCE_DIR) + "/tests/data/replays/five_rounds.txt");
  std::string script;
  for (std::string line; std::getline(in, line);) {
    // A line that starts with a digit is taken as an event at that vblank, so one at 2300 stays
    // and the first at 2301 or later ends the copy. Other lines are copied without being parsed,
    // since std::stol throws on text without a number.
    if (!line.empty() && line[0] >= '0' && line[0] <= '9' && std::stol(line) > 2300) break;
    script += line + "\n";
  }
  return script;
}

std::map<std::string, std::string> files_in(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // A link is recorded by its target, not its content, so a save that replaced the link with a
    // regular file would show up as a difference.
    files[entry.path().filename().string()] = entry.is_symlink()
                                                  ? "-> " + fs::read_symlink(entry.path()).string()
                                                  : headless::read_file(entry.path());
  }
  return files;
}

TEST(ScoreFileEdges, TheBestAPlayerLeftIsReadAndNeverLostUnsaid) {
  // 250 characters plus the 11 of the suffix make 261, over the usual limit of 255, though the
  // name alone still fits.
  const std::string long_name(250, 'n');  // with ".new-XXXXXX" past NAME_MAX
  struct Case {
    const char* what;
    std::function<void(Sandbox&)> make;
    bool dodging;  // the game that beats the default best, else one that scores 35
    // Root passes permission checks, so a case that relies on the folder's mode must run without
    // those rights.
    bool unprivileged;
    std::string row12, row23;
    std::map<std::string, std::string> files_after;
    std::string err;
  };
  const std::string new_best = at_column(31, "You got HIGH SCORE !!");
  const std::string cant_save = at_column(30, "Can't save HIGH SCORE !!");
  // The 4093 spaces leave room for just "123" in the first 4096 bytes. A reader that stopped there
  // would see a best of 123, which 3122.3 beats, and the file would change.
  const Case cases[] = {
      {"a byte-order mark before the number",
       [](Sandbox& s) {
         // The literal is split because a hex escape takes every hex digit after it: "\xBF50000"
         // would be one oversized escape.
         s.write("PEMI2.DAT",
                 "\xEF\xBB\xBF"
                 "50000\r\n");
       },
       true,
       false,
       at_column(31, "High Score is   50000."),
       "",
       {{"PEMI2.DAT",
         "\xEF\xBB\xBF"
         "50000\r\n"}},
       ""},
      {"a number that crosses the first 4 KiB",
       [](Sandbox& s) { s.write("PEMI2.DAT", std::string(4093, ' ') + "123456.000000"); },
       true,
       false,
       at_column(31, "High Score is  123456."),
       "",
       {{"PEMI2.DAT", std::string(4093, ' ') + "123456.000000"}},
       ""},
      {"no number: kept aside before the best is saved",
       [](Sandbox& s) { s.write("PEMI2.DAT", "fifty thousand"); },
       true,
       false,
       new_best,
       "",
       {{"PEMI2.DAT", "3122.300000"}, {"PEMI2.DAT.unreadable-20000101-000041", "fifty thousand"}},
       "pemi2: PEMI2.DAT holds no score that can be read; kept as "
       "PEMI2.DAT.unreadable-20000101-000041\n"},
      // 'P' comes before 'p': the same file whatever order the folder lists them in.
      {"two spellings, neither exact: the first in byte order",
       [](Sandbox& s) {
         // 35 beats both 20 and 10, so whichever file was picked gets overwritten and the contents
         // afterwards reveal the choice.
         s.write("pemi2.dat", "20.0");
         s.write("Pemi2.Dat", "10.0");
       },
       false,
       false,
       new_best,
       "",
       {{"Pemi2.Dat", "35.000000"}, {"pemi2.dat", "20.0"}},
       ""},
      {"read-only, as DOS's attribute makes it",
       [](Sandbox& s) {
         s.write("PEMI2.DAT", "0.5");
         // Renaming a new file over this one needs write permission on the folder only, so the
         // refusal must come from the file's own mode.
         fs::permissions(s.dir() / "PEMI2.DAT",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       false,
       false,
       new_best,
       cant_save,
       {{"PEMI2.DAT", "0.5"}},
       ""},
      {"a folder that takes no new file, the file writable: written in place",
       [](Sandbox& s) {
         // The old text is longer than the nine bytes of "35.000000", so a write in place that did
         // not also shorten the file would leave a tail.
         s.write("PEMI2.DAT", "0.5 and more text than the score takes");
         fs::permissions(s.dir() / "PEMI2.DAT", fs::perms::all);
         // This comes after the file is written, because creating it needs the folder's write
         // permission.
         fs::permissions(s.dir(), fs::perms::all & ~fs::perms::group_write &
                                      ~fs::perms::others_write & ~fs::perms::owner_write);
       },
       false,
       true,
       new_best,
       "",
       {{"PEMI2.DAT", "35.000000"}},
       ""},
      {"a link to a name near NAME_MAX",
       [&long_name](Sandbox& s) {
         s.write(long_name, "0.5");
         fs::create_symlink(long_name, s.dir() / "PEMI2.DAT");
       },
       false,
       false,
       new_best,
       "",
       {{"PEMI2.DAT", "-> " + long_name}, {long_name, "35.000000"}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox sandbox;
    std::vector<std::string> args = {kTime};
    if (c.dodging) {
      // The script lies outside the game's folder, so it never appears in the listing compared
      // below.
      std::ofstream(sandbox.beside("dodging.txt")) << dodging_past_the_default();
      fs::permissions(sandbox.beside("dodging.txt"), fs::perms::all);
      args.push_back("--input=" + sandbox.beside("dodging.txt").string());
    }
    c.make(sandbox);
    headless::RunOptions options;
    options.unprivileged = c.unprivileged;
    options.environment = {"TZ=UTC"};
    const headless::Result r = sandbox.run(args, options);
    EXPECT_EQ(r.ending.why, "idle") << r.err;
    const auto rows = r.final_text();
    EXPECT_EQ(rows[12], c.row12);
    EXPECT_EQ(rows[23], c.row23);
    // Write permission returns before the sandbox goes away, since deleting entries from a folder
    // needs it.
    fs::permissions(sandbox.dir(), fs::perms::owner_all);
    // The whole map is compared, so a leftover temporary file fails the case too.
    EXPECT_EQ(files_in(sandbox.dir()), c.files_after);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
