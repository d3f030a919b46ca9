// `--make-replay=FILE` as a user meets it when FILE is not a plain file: a link keeps and its
// file takes the replay; a folder, a FIFO or a device is one line, status 3, and left as it
// was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/headless_run.h"
#include "support/private_mount.h"

namespace {

namespace fs = std::filesystem;
using headless::Sandbox;

const fs::path kReplays = fs::path(PEMI2_SOURCE_DIR) / "tests" / "data" / "replays";

struct TargetCase {
  const char* name;
  // Must return void, because the ASSERT_EQ in the FIFO case leaves its function with a bare
  // return.
  std::function<void(const fs::path& dir)> make;  // puts something at dir/"out.pemi2replay"
  const char* refusal;                            // the reason the one line gives, or null: saved
};

TEST(ReplaySave, WhatSitsAtTheNameDecidesTheSave) {
  const TargetCase cases[] = {
      {"a link to a file",
       [](const fs::path& dir) {
         fs::create_directory(dir / "kept");
         // The target is relative to the link's own folder, and nothing is at
         // kept/real.pemi2replay yet, so the link dangles and the save has to create the file
         // through it.
         fs::create_symlink("kept/real.pemi2replay", dir / "out.pemi2replay");
       },
       nullptr},
      {"a folder", [](const fs::path& dir) { fs::create_directory(dir / "out.pemi2replay"); },
       "a folder is there, not a regular file, so nothing was written"},
      {"a FIFO",
       [](const fs::path& dir) { ASSERT_EQ(mkfifo((dir / "out.pemi2replay").c_str(), 0600), 0); },
       "a FIFO is there, not a regular file, so nothing was written"},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own sandbox, since all of them put something at the same name.
    const Sandbox sandbox;
    sandbox.write("run.txt", headless::read_file(kReplays / "random_1.txt"));
    c.make(sandbox.dir());
    // symlink_status looks at the link itself; status would follow it and miss a link replaced by
    // a regular file.
    const fs::file_type before = fs::symlink_status(sandbox.dir() / "out.pemi2replay").type();
    const auto r = sandbox.run({"--input=run.txt", "--make-replay=out.pemi2replay"});
    EXPECT_EQ(fs::symlink_status(sandbox.dir() / "out.pemi2replay").type(), before);
    if (c.refusal) {
      EXPECT_EQ(r.exit_status, 3);
      EXPECT_EQ(r.err,
                std::string("pemi2: cannot write replay out.pemi2replay: ") + c.refusal + "\n");
    } else {
      EXPECT_EQ(r.exit_status, 0) << r.err;
      // Read by its real path, not through the link, to show where the bytes went; rfind from
      // position 0 gives 0 only when the text starts with the header.
      EXPECT_EQ(sandbox.read("kept/real.pemi2replay").rfind("#replay format 1\n", 0), 0u);
    }
  }
}

TEST(ReplaySave, ADeviceAtTheNameIsOneLineAndStaysADevice) {
  const Sandbox sandbox;
  fs::create_directory(sandbox.dir() / "mounted");
  // Declared after the sandbox, so it is destroyed first, while the folder it was given still
  // exists.
  PrivateMount mount(sandbox.dir() / "mounted", 1 << 16);
  // A host that allows no such mount skips the test instead of failing it.
  if (!mount.available())
    GTEST_SKIP() << "no private mount to make a device in: " << mount.why_not();
  const fs::path device = sandbox.dir() / "mounted" / "full";
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << std::strerror(errno);
  sandbox.write("run.txt", headless::read_file(kReplays / "random_1.txt"));
  const auto r = sandbox.run({"--input=run.txt", "--make-replay=mounted/full"});
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(r.err,
            "pemi2: cannot write replay mounted/full: a device is there, not a regular file, so "
            "nothing was written\n");
  // A regular file renamed over the node would make this false.
  EXPECT_TRUE(fs::is_character_file(device));
}

}  // namespace
