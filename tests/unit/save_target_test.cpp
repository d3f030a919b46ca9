// Every file the programs write by rename goes through one rule: the name is looked at
// without following it; a regular file, or nothing, is replaced; a link is followed to its
// file, which is replaced while the link stays; a folder, FIFO or device is refused and
// nothing is made beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "files/durable_file.h"
#include "support/directory_state.h"
#include "support/headless_run.h"
#include "support/private_mount.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

struct SaveCase {
  const char* name;
  std::function<void()> make;  // puts something at "target" in the current folder
  int refused_with;            // 0: saved
  const char* saved_in;        // where the saved text is then found
};

void print_to(const char* path, const char* text) { std::ofstream(path) << text; }

TEST(SaveTarget, EachKindOfNameGetsTheOneRule) {
  const std::vector<SaveCase> cases = {
      {"nothing", [] {}, 0, "target"},
      {"a file", [] { print_to("target", "old"); }, 0, "target"},
      {"a link to a file",
       [] {
         print_to("real", "old");
         fs::create_symlink("real", "target");
       },
       0, "real"},
      {"a link to a link to a file",
       [] {
         fs::create_directory("sub");
         print_to("sub/real", "old");
         fs::create_symlink("sub/real", "middle");
         fs::create_symlink("middle", "target");
       },
       0, "sub/real"},
      {"a dangling link", [] { fs::create_symlink("absent", "target"); }, 0, "absent"},
      {"a folder", [] { fs::create_directory("target"); }, EISDIR, nullptr},
      {"a FIFO", [] { ASSERT_EQ(mkfifo("target", 0600), 0); }, ENODEV, nullptr},
      {"a link to a FIFO",
       [] {
         ASSERT_EQ(mkfifo("fifo", 0600), 0);
         fs::create_symlink("fifo", "target");
       },
       ENODEV, nullptr},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDirectory folder;
    c.make();
    const auto before = entries(folder.path());
    const fs::file_status kind = fs::symlink_status("target");
    errno = 0;
    const bool saved = files::write_and_rename("target", "new", 3, files::Place::kReplace);
    EXPECT_EQ(saved, c.refused_with == 0);
    EXPECT_EQ(fs::symlink_status("target").type(),
              c.refused_with != 0 || fs::is_symlink(kind) ? kind.type() : fs::file_type::regular)
        << "the name keeps what it was";
    if (c.refused_with != 0) {
      EXPECT_EQ(errno, c.refused_with);
      EXPECT_EQ(entries(folder.path()), before) << "nothing is made";
    } else {
      EXPECT_EQ(headless::read_file(c.saved_in), "new");
    }
  }
}

// A device node can be made only by root; in a private tmpfs it vanishes with the test.
TEST(SaveTarget, ADeviceIsNeverReplaced) {
  const ScratchDirectory folder;
  fs::create_directory("mounted");
  PrivateMount mount(folder.path() / "mounted", 1 << 16);
  if (!mount.available())
    GTEST_SKIP() << "no private mount to make a device in: " << mount.why_not();
  const fs::path device = folder.path() / "mounted" / "null";
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
  fs::create_symlink(device, "link");
  for (const fs::path& name : {device, fs::path("link")}) {
    SCOPED_TRACE(name.string());
    errno = 0;
    EXPECT_FALSE(files::write_and_rename(name.string(), "new", 3, files::Place::kReplace));
    EXPECT_EQ(errno, ENODEV);
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ(entries(folder.path() / "mounted"), std::vector<std::string>{"null"});
  }
}

}  // namespace
