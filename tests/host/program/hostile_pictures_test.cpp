// pemi2-pi given files that claim far more than a Pi file can hold: a tiny PNG of a huge
// picture, a file larger than any Pi file, a device that never ends, and too little memory.
// Each is refused with one line and exit status 1, nothing allocated for the claim.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pi/pi_decoder.h"
#include "support/scratch_directory.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

tool_run::Output pemi2_pi(const std::vector<std::string>& args) {
  return tool_run::run(PEMI2_PI_TOOL, args);
}

void put_u32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_chunk(Bytes& out, const char* type, const Bytes& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_u32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// A PNG of `width` x `height` pixels (8-bit RGB, or indexed with one black entry) whose rows
// are all 0; `rows` of them are actually stored, so that a claim can be far larger than the file.
void write_png(const fs::path& path, std::uint32_t width, std::uint32_t height, bool indexed,
               std::uint32_t rows) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put_u32(header, width);
  put_u32(header, height);
  header.insert(header.end(), {8, static_cast<std::uint8_t>(indexed ? 3 : 2), 0, 0, 0});
  put_chunk(png, "IHDR", header);
  if (indexed) put_chunk(png, "PLTE", {0, 0, 0});
  const Bytes raw(std::size_t{rows} * (1 + std::size_t{width} * (indexed ? 1 : 3)), 0);
  Bytes packed(compressBound(static_cast<uLong>(raw.size())));
  uLongf packed_size = static_cast<uLongf>(packed.size());
  ASSERT_EQ(compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9),
            Z_OK);
  packed.resize(packed_size);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

void expect_one_line_refusal(const tool_run::Output& r, const std::string& needle) {
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(needle), std::string::npos) << r.err;
}

TEST(HostilePictures, APngLargerThanAPiFileTakesIsRefusedBeforeAnythingIsAllocated) {
  struct Case {
    std::uint32_t width, height;
    bool indexed;
  };
  const Case cases[] = {
      {1000000, 1000000, false},  // terabytes of RGB from a file of a few hundred bytes
      {65536, 1, true},           // one beyond a Pi header's 16-bit width
      {1, 65536, true},           // and height
      {8193, 8193, true},         // each side fits, the count of pixels does not
  };
  ScratchDirectory scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    write_png("claim.png", c.width, c.height, c.indexed, 1);
    const auto r = pemi2_pi({"encode", "claim.png", "out.pi"});
    expect_one_line_refusal(r, "claim.png: " + std::to_string(c.width) + " x " +
                                   std::to_string(c.height) + " pixels are more than");
    EXPECT_FALSE(fs::exists("out.pi"));
  }
}

// Bounded whatever the file is: a regular file beyond the limit is refused by its size
// (sparse here, so it costs nothing), a device by reading up to the limit only.
TEST(HostilePictures, AFileLargerThanAnyPiFileIsRefused) {
  ScratchDirectory scratch;
  std::ofstream("huge.pi").put('P');
  fs::resize_file("huge.pi", pc98::kPiMaxFileBytes + 1);
  const std::vector<std::vector<std::string>> runs = {
      {"info", "huge.pi"}, {"decode", "huge.pi", "out.png"}, {"info", "/dev/zero"}};
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    expect_one_line_refusal(pemi2_pi(args), args[1] + " is larger than any Pi file");
    EXPECT_FALSE(fs::exists("out.png"));
  }
}

// What no command foresees, here memory running out, ends the program with one line and
// status 1, not with an abort.
TEST(HostilePictures, NoFailureEscapesMain) {
#ifdef PEMI2_SANITIZED
  GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
  const std::string prlimit = "/usr/bin/prlimit";
  if (!fs::exists(prlimit)) GTEST_SKIP() << "no " << prlimit << " to limit the memory";
  ScratchDirectory scratch;
  write_png("big.png", 4096, 4096, true, 4096);  // 16 MiB of indices, more than the limit
  const auto r =
      tool_run::run(prlimit, {"--as=16777216", PEMI2_PI_TOOL, "encode", "big.png", "out.pi"});
  expect_one_line_refusal(r, "emory");  // "out of memory", from the handler or libpng
}

}  // namespace
