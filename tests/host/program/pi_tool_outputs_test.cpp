// pemi2-pi's outputs when they fail: a file it writes replaces the old one whole or not at all,
// and every message names the file and the system's reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/directory_state.h"
#include "support/private_mount.h"
#include "support/scratch_directory.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kSample = std::string(PEMI2_PI_SAMPLES) + "/mg_16c_33x17.pi";

// A truecolour PNG of 257 pixels, each of another colour: one more than a Pi file holds.
void write_png_of_257_colours(const char* path) {
  // libpng's simplified API wants the struct zeroed and its version set before anything else is
  // filled in.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 257;
  image.height = 1;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb;
  // Red holds the low byte of i and blue the high one, so no two pixels match: 255 gives (255, 0,
  // 0), and 256, where red wraps to 0, gives (0, 0, 1).
  for (int i = 0; i < 257; ++i)
    rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(i >> 8)});
  // A row stride of 0 tells libpng that the rows are packed without padding.
  ASSERT_NE(png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr), 0);
}

TEST(PiToolOutputs, AFailedOutputSaysWhyAndLeavesTheOldFile) {
  ScratchDirectory scratch;
  fs::copy_file(kSample, "in.pi");
  // A good PNG to encode, so that the case writing to /tmp can fail only at its output.
  ASSERT_EQ(tool_run::run(PEMI2_PI_TOOL, {"decode", "in.pi", "in.png"}).status, 0);
  write_png_of_257_colours("many.png");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  } const cases[] = {
      {"an output that is a folder",
       {"encode", "in.png", "/tmp"},
       "cannot write /tmp: Is a directory"},
      {"an input in a folder that is not there",
       {"encode", "nodir/x.png", "out.pi"},
       "cannot open nodir/x.png: No such file or directory"},
      {"an output in a folder that is not there",
       {"decode", "in.pi", "nodir/x.png"},
       "cannot write nodir/x.png: No such file or directory"},
      {"a picture of more colours than a Pi file holds",
       {"encode", "many.png", "out.pi"},
       "many.png: more than 256 colours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = tool_run::run(PEMI2_PI_TOOL, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pemi2-pi " + c.args[0] + ": " + c.message + "\n");
    // The cases share one folder, so an out.pi left by one would fail those after it as well.
    EXPECT_FALSE(fs::exists("out.pi"));
  }
}

// On a full disk the old file stays whole, and nothing is left beside it.
TEST(PiToolOutputs, AWriteOnAFullDiskKeepsTheFileThatWasThere) {
  ScratchDirectory scratch;
  fs::create_directory("disk");
  // Mounted before anything is put in disk; in.pi and in.png stay outside it, so the full disk
  // hits only the outputs.
  PrivateMount mount(scratch.path() / "disk", 64 * 1024);
  if (!mount.available()) GTEST_SKIP() << mount.why_not();
  fs::copy_file(kSample, "in.pi");
  ASSERT_EQ(tool_run::run(PEMI2_PI_TOOL, {"decode", "in.pi", "in.png"}).status, 0);
  const std::string mine(20000, 'm');
  // The two old files take 40000 of the 65536 bytes, so both fit; each temporary stream closes,
  // and so flushes, before the disk is filled.
  for (const char* name : {"disk/out.png", "disk/out.pi"}) std::ofstream(name) << mine;
  fill_up("disk");
  const std::vector<std::vector<std::string>> runs = {{"decode", "in.pi", "disk/out.png"},
                                                      {"encode", "in.png", "disk/out.pi"}};
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0]);
    const auto r = tool_run::run(PEMI2_PI_TOOL, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "pemi2-pi " + args[0] + ": cannot write " + args[2] + ": No space left on device\n");
    // Compared whole, so a file cut short, emptied or partly overwritten would show.
    std::ifstream in(args[2], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), mine);
  }
  // A directory is listed in no set order, hence the sort; the exact list would reveal a temporary
  // file that a failed write left behind.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator("disk")) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"filler", "out.pi", "out.png"}));
}

}  // namespace
