/*
 * Checks the DOS-style console, time, exit and file services by their effects on the emulated
 * machine and on real files. The console and time tests share the one global machine, so each
 * resets it before use and then reads its text screen. The file tests work with relative names
 * inside a scratch directory and look at contents, errno and the number of directory entries,
 * which gives away a stray temporary file.
 */
#include "dos/dos_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/machine_reset.h"
#include "support/scratch_directory.h"
#include "support/screen_text.h"

namespace {

namespace fs = std::filesystem;

// Reads a row of the global machine's screen. The leading :: is needed because this function hides
// the support function of the same name.
std::string row_text(int row) { return ::row_text(pc98::machine().text, row); }

// A write returns its byte count or a negative error. Handles 0, 1 and 2 continue one another on
// the same row, and the refused calls must add nothing to it.
TEST(DosConsole, HandlesReachTheConsoleOrGiveDosErrors) {
  pc98::reset_machine();
  EXPECT_EQ(con_write_handle(1, "abc", 3), 3);
  EXPECT_EQ(con_write_handle(2, "de", 2), 2);
  EXPECT_EQ(con_write_handle(0, "f\0g", 3), 3);  // written whole; the console ignores NUL
  // A null pointer is accepted when the length is 0; the same pointer with length 4 is an error
  // below.
  EXPECT_EQ(con_write_handle(1, nullptr, 0), 0);
  EXPECT_EQ(con_write_handle(5, "x", 1), -6);  // invalid handle
  EXPECT_EQ(con_write_handle(-1, "x", 1), -6);
  EXPECT_EQ(con_write_handle(1, nullptr, 4), -5);
  EXPECT_EQ(con_write_handle(1, "x", -1), -5);
  EXPECT_EQ(row_text(0), "abcdefg");
}

TEST(DosConsole, PrintfSendsLineFeedsAsCrLfAndPutStringStopsAtNul) {
  pc98::reset_machine();
  con_locate(10, 2);
  // The count covers the formatted text "n=  7" and its line feed, 6 in all, and not the carriage
  // return that is added on the way out.
  EXPECT_EQ(dos_printf("%s=%3d\n", "n", 7), 6);
  con_put_string("next");
  con_put_string(nullptr);
  // The text began in column 10 and ended in column 15. A bare line feed would have kept that
  // column, so "next" at the start of row 3 shows the added carriage return.
  EXPECT_EQ(row_text(2), "          n=  7");
  EXPECT_EQ(row_text(3), "next");
  EXPECT_EQ(pc98::machine().text.cursor_column(), 4);
}

TEST(DosConsole, LocateIsColumnFirstAndTheModeSequencesSetTheFlags) {
  pc98::reset_machine();
  auto& text = pc98::machine().text;
  con_locate(24, 0);
  EXPECT_EQ(text.cursor_column(), 24);
  EXPECT_EQ(text.cursor_row(), 0);
  con_locate(33, 8);
  EXPECT_EQ(text.cursor_column(), 33);
  EXPECT_EQ(text.cursor_row(), 8);
  con_cursor_hide();
  con_fkeys_hide();
  EXPECT_FALSE(text.cursor_visible());
  EXPECT_FALSE(text.fkey_line_visible());
  // With the key line shown, row 24 lies outside the scroll area and the cursor would be clamped
  // to row 23.
  con_locate(0, 24);
  EXPECT_EQ(text.cursor_row(), 24) << "the bottom row is free without the key line";
  con_cursor_show();
  con_fkeys_show();
  con_25_lines();
  EXPECT_TRUE(text.cursor_visible());
  EXPECT_TRUE(text.fkey_line_visible());
  EXPECT_EQ(text.lines(), 25);
  dos_printf("x");
  con_clear();
  EXPECT_EQ(row_text(0), "");
  EXPECT_EQ(text.cursor_column(), 0);
}

TEST(DosServices, TimeIsTheStartTimePlusEmulatedSeconds) {
  pc98::reset_machine();
  auto& m = pc98::machine();
  m.set_start_time(1000);
  EXPECT_EQ(dos_time(), 1000);
  // 57 / 56.42 is about 1.010 seconds, while 56 frames would be about 0.993 and still count as the
  // starting second.
  for (int i = 0; i < 57; ++i) m.wait_vblank();  // a little over one second at 56.42 Hz
  EXPECT_EQ(dos_time(), 1001);
  // The machine outlives this test, so the fixed start time is taken off again.
  m.set_start_time(std::nullopt);
}

// EXPECT_EXIT runs the call in a child process, so the test program itself survives the exit.
TEST(DosServicesDeathTest, ExitEndsTheProcessWithTheStatus) {
  EXPECT_EXIT(dos_exit(0), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(dos_exit(3), testing::ExitedWithCode(3), "");
}

class DosFiles : public testing::Test {
 protected:
  // A file that cannot be opened reads as "", so an empty result alone does not prove that the
  // file exists.
  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Counts what lies directly in the current directory, folders included.
  static std::size_t entries() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("."), fs::directory_iterator()));
  }
  ScratchDirectory scratch_;
};

TEST_F(DosFiles, NamesMatchRegardlessOfCase) {
  std::ofstream("pemi2.dat") << "1234.5";
  std::FILE* file = dos_fopen("PEMI2.DAT", "r");
  ASSERT_NE(file, nullptr);
  char text[16] = {};
  // One byte fewer than the buffer is asked for, which leaves the zero that ends the string
  // compared below.
  EXPECT_EQ(std::fread(text, 1, sizeof text - 1, file), 6u);
  std::fclose(file);
  EXPECT_STREQ(text, "1234.5");
  EXPECT_EQ(dos_fopen("QX2.PI", "rb"), nullptr);
  // A new file takes the name as the program spells it.
  file = dos_fopen("NEW.DAT", "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(fs::exists("NEW.DAT"));
}

TEST_F(DosFiles, ReplaceWritesTheWholeContentUnderTheExistingName) {
  // Longer than the 12 bytes that replace it, so a tail left from the old content would show.
  std::ofstream("Pemi2.Dat") << "old content that is longer";
  ASSERT_TRUE(dos_replace_file("PEMI2.DAT", "12345.670000", 12));
  EXPECT_EQ(read("Pemi2.Dat"), "12345.670000");
  EXPECT_EQ(entries(), 1u) << "no temporary file is left behind";
  ASSERT_TRUE(dos_replace_file("FRESH.DAT", "", 0));
  EXPECT_EQ(read("FRESH.DAT"), "");
  struct stat info {};
  // Besides supplying the mode, this shows that empty content still creates a file.
  ASSERT_EQ(stat("FRESH.DAT", &info), 0);
  EXPECT_NE(info.st_mode & S_IRGRP, 0u) << "a new file gets the usual mode, not a private one";
}

TEST_F(DosFiles, AFailedReplaceLeavesTheOldFileAsItWas) {
  std::ofstream("PEMI2.DAT") << "3000.000000";
  // Without write permission on the directory no new file can be created in it, though the old one
  // stays readable.
  fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
  if (access(".", W_OK) == 0) {
    // Root writes anywhere: a directory that has been removed still refuses new files.
    fs::permissions(".", fs::perms::owner_all);
    const fs::path gone = scratch_.path() / "gone";
    fs::create_directory(gone);
    fs::current_path(gone);
    fs::remove(gone);
    EXPECT_FALSE(dos_replace_file("PEMI2.DAT", "9", 1));
    // The checks below use relative names, so the scratch directory has to be current again.
    fs::current_path(scratch_.path());
  } else {
    EXPECT_FALSE(dos_replace_file("PEMI2.DAT", "9", 1));
  }
  EXPECT_EQ(read("PEMI2.DAT"), "3000.000000");
  // Gives the write permission back, without which the scratch directory could not be emptied
  // afterwards.
  fs::permissions(".", fs::perms::owner_all);
  EXPECT_EQ(entries(), 1u);
}

// What a killed save left goes at the next save; a save in progress elsewhere (its file
// locked), another user's file and names that only look alike stay.
TEST_F(DosFiles, ASaveClearsOnlyTheLeftoversOfKilledSaves) {
  std::ofstream("PEMI2.DAT") << "1.000000";
  // The name to be cleared has six characters after ".new-". Here live01 fits but is locked,
  // "short" has only five, and the other two have a different suffix or belong to another file.
  std::vector<std::string> kept = {"PEMI2.DAT.new-live01", "PEMI2.DAT.new-short",
                                   "PEMI2.DAT.backup", "OTHER.DAT.new-abcdef"};
  // Only root can give a file to another user, so this case exists only when the test runs as
  // root.
  if (geteuid() == 0) kept.push_back("PEMI2.DAT.new-other1");  // given away below
  for (const std::string& name : kept) std::ofstream(name) << "x";
  if (geteuid() == 0) {
    ASSERT_EQ(chown("PEMI2.DAT.new-other1", 65534, 65534), 0);
  }
  std::ofstream("PEMI2.DAT.new-dead01") << "2.0";
  const int live = open("PEMI2.DAT.new-live01", O_RDONLY);
  // A flock belongs to the open file and not to the process, so it holds off the save below even
  // though both run in this process.
  ASSERT_EQ(flock(live, LOCK_EX), 0);

  ASSERT_TRUE(dos_replace_file("PEMI2.DAT", "3.000000", 8));
  EXPECT_EQ(read("PEMI2.DAT"), "3.000000");
  EXPECT_FALSE(fs::exists("PEMI2.DAT.new-dead01"));
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(name)) << name;
  EXPECT_EQ(entries(), 1 + kept.size()) << "and no temporary file of this save";

  // Closing the only descriptor also releases the lock, so the next save may remove the file.
  close(live);  // its writer is gone: now it is a leftover too
  ASSERT_TRUE(dos_replace_file("PEMI2.DAT", "4.000000", 8));
  EXPECT_FALSE(fs::exists("PEMI2.DAT.new-live01"));
}

// The one read every file goes through: bounded, regular files only, never blocking.
TEST_F(DosFiles, ReadsAreBoundedAndTakeRegularFilesOnly) {
  std::ofstream("five.txt") << "12345";
  ASSERT_EQ(mkfifo("fifo", 0600), 0);  // nobody writes to it: an open that waited would hang
  // An endless device behind a link: the kind of the target has to be checked, not that of the
  // link.
  fs::create_symlink("/dev/zero", "zero");
  fs::create_directory("folder");
  struct Case {
    const char* name;
    // For a whole read this is the largest size accepted, so 5 bytes pass with a limit of 5 and
    // fail with 4. For a start read it is where the text is cut: a limit of 3 gives "123".
    std::size_t limit;
    DosRead part;
    int error;  // 0: read
    const char* bytes;
  } const cases[] = {
      {"five.txt", 5, DosRead::kWhole, 0, "12345"},
      {"FIVE.TXT", 9, DosRead::kWhole, 0, "12345"},  // a plain name in any case
      {"five.txt", 4, DosRead::kWhole, EFBIG, ""},
      {"five.txt", 3, DosRead::kStart, 0, "123"},
      {"./FIVE.TXT", 9, DosRead::kWhole, ENOENT, ""},  // a path is taken as it is
      {"fifo", 9, DosRead::kStart, ENODEV, ""},
      {"zero", 9, DosRead::kStart, ENODEV, ""},
      {"folder", 9, DosRead::kStart, EISDIR, ""},
      {"missing", 9, DosRead::kStart, ENOENT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" limit ") + std::to_string(c.limit));
    // Filled beforehand so that a failed read is seen to empty the string.
    std::string bytes = "left over";
    errno = 0;
    EXPECT_EQ(dos_read_file(c.name, c.limit, c.part, bytes), c.error == 0);
    // Saved at once, before later calls can change errno. A successful read promises nothing about
    // it, so its value is then ignored.
    const int error = errno;
    EXPECT_EQ(c.error == 0 ? 0 : error, c.error);
    EXPECT_EQ(bytes, c.bytes);
  }
}

// The judge sees the file as it is when the lock is held, and its verdict is carried out.
TEST_F(DosFiles, ACompareAndReplaceDoesWhatTheJudgeSays) {
  // Static because the judge captures nothing and can reach only variables that live outside the
  // test's stack frame.
  static std::string seen;
  struct Case {
    const char* what;
    DosVerdict verdict;
    const char* content_after;
    bool aside;
  } const cases[] = {
      {"keep", DosVerdict::kKeep, "old", false},
      {"replace", DosVerdict::kReplace, "new", false},
      {"set aside", DosVerdict::kSetAside, "new", true},
  };
  static DosVerdict verdict;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts from an empty directory, since setting a file aside leaves a second one
    // that would spoil the next count.
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    std::ofstream("PEMI2.DAT") << "old";
    verdict = c.verdict;
    seen.clear();
    // The limit of 2 bounds only what the judge is shown, "ol" of "old". Keeping the old file
    // counts as success too, so the result is true for all three verdicts.
    EXPECT_TRUE(dos_replace_file_if("PEMI2.DAT", "new", 3, 2, [](const std::string& old) {
      seen = old;
      return verdict;
    }));
    EXPECT_EQ(seen, "ol") << "at most the bytes asked for";
    EXPECT_EQ(read("PEMI2.DAT"), c.content_after);
    // A file set aside stays in the directory under another name beside the new one, hence two
    // entries.
    EXPECT_EQ(entries(), c.aside ? 2u : 1u);
  }
  // Without a file there is nothing to judge: the new content is written.
  fs::remove("PEMI2.DAT");
  // A marker that the judge would overwrite. Its verdict would be to keep, so finding the new
  // content afterwards also shows that it was not consulted.
  seen = "not asked";
  EXPECT_TRUE(dos_replace_file_if("PEMI2.DAT", "new", 3, 9, [](const std::string&) {
    seen = "asked";
    return DosVerdict::kKeep;
  }));
  EXPECT_EQ(seen, "not asked");
  EXPECT_EQ(read("PEMI2.DAT"), "new");
}

}  // namespace
