/*
 * Exercises the kit's Pi loader and row drawing with sample files, freshly encoded pictures and
 * damaged data. Most tests write a file, call pi_load and compare the packed rows with known
 * pixels; pc98::decode_pi supplies those pixels for the samples. Buffers from a successful load
 * stay with the caller until pi_release, while a failed load is followed by no release. The
 * comment text is fetched by a second call, pi_load_comment, which works on the same PiInfo
 * record. The drawing test needs no file and reads the pixels back from video memory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "dos/dos_services.h"
#include "kit/kit.h"
#include "machine/machine.h"
#include "pi/pi_decoder.h"
#include "support/machine_reset.h"
#include "support/pi_literal_encoder.h"
#include "support/scratch_directory.h"
#include "support/video_pixel.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, which the caller has to check for.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The same seed gives the same picture, so a failure can be repeated. Values stay within 0 to 15;
// where the fixed pattern is used, pixel 8 gets 8 / 7 + 8 % 3 = 3.
std::vector<std::uint8_t> random_image(unsigned width, unsigned height, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> pixels(width * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Runs and stripes, so that the encoder makes copies as well as literals.
    pixels[i] = static_cast<std::uint8_t>(random() % 5 == 0 ? random() % 16 : (i / 7 + i % 3) % 16);
  }
  return pixels;
}

class KitPi : public testing::Test {
 protected:
  void SetUp() override { pc98::reset_machine(); }
  // The temporary stream closes at the end of the statement, so the bytes are written out before a
  // test loads the file.
  static void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Loads `name`; on success checks the rows against `pixels` and releases the buffers.
  static int load_and_check(const char* name, const std::vector<std::uint8_t>& pixels,
                            unsigned width, unsigned height) {
    PiInfo info;
    std::uint8_t* rows = nullptr;
    const int result = pi_load(name, &info, &rows);
    // The caller compares the error code. Nothing is released on this path, since only PI_OK hands
    // over buffers.
    if (result != PI_OK) return result;
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, height);
    EXPECT_EQ(info.comment, nullptr);
    // Two pixels share a byte and an odd last pixel is dropped: width 61 gives 30 bytes for 60
    // pixels, and width 1 gives none, which leaves only the header fields to check.
    const unsigned row_bytes = width / 2;
    for (unsigned y = 0; y < height; ++y) {
      for (unsigned i = 0; i < row_bytes; ++i) {
        // The left pixel takes the high nibble: colours 3 and 10 make 0x3A.
        const std::uint8_t expected = static_cast<std::uint8_t>(pixels[y * width + 2 * i] << 4 |
                                                                pixels[y * width + 2 * i + 1]);
        if (rows[y * row_bytes + i] != expected) {
          ADD_FAILURE() << name << ": row " << y << " byte " << i;
          // Ends the outer loop as well, so a wrong picture reports one failure instead of
          // thousands.
          y = height;
          break;
        }
      }
    }
    pi_release(&info, rows);
    return result;
  }
  ScratchDirectory scratch_;
};

TEST_F(KitPi, SamplesAreTakenOrRefusedByColoursAndAspect) {
  struct Case {
    const char* file;
    int result;
  };
  const Case cases[] = {
      {"pilib_16c_61x37_exttags.pi", PI_OK},
      {"pilib_16c_3x11.pi", PI_OK},
      {"pilib_16c_1x19.pi", PI_OK},
      {"mg_16c_64x48.pi", PI_INVALID},                     // aspect 1:1
      {"mg_16c_33x17.pi", PI_INVALID},                     // aspect 1:1
      {"mg_16c_320x200_defpal_aspect2-1.pi", PI_INVALID},  // aspect 2:1
      {"mg_256c_7x5.pi", PI_INVALID},                      // 256 colours
  };
  for (const Case& c : cases) {
    const auto bytes = read_bytes(fs::path(PEMI2_PI_SAMPLES) / c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    pc98::PiHeader header;
    std::vector<std::uint8_t> indices;
    // The refused samples must decode here too. That shows their PI_INVALID comes from the colours
    // or the aspect and not from broken data.
    ASSERT_EQ(pc98::decode_pi(bytes.data(), bytes.size(), header, indices), pc98::PiError::kNone);
    write("sample.pi", bytes);
    EXPECT_EQ(load_and_check("sample.pi", indices, header.width, header.height), c.result)
        << c.file;
  }
}

TEST_F(KitPi, FindsTheFileRegardlessOfCaseAndSaysWhenItIsMissing) {
  PiInfo info;
  std::uint8_t* rows = nullptr;
  // Asked before the file is written, so both calls must report it missing.
  EXPECT_EQ(pi_load("qx2.pi", &info, &rows), PI_CANNOT_OPEN);
  EXPECT_EQ(pi_load_comment("qx2.pi", &info), PI_CANNOT_OPEN);
  const auto pixels = random_image(16, 4, 1);
  write("QX2.PI", pi_test::encode_pi(pixels, 16, 4));
  EXPECT_EQ(load_and_check("qx2.pi", pixels, 16, 4), PI_OK);
}

TEST_F(KitPi, FullScreenImageWithOddAndTinyWidths) {
  // The odd widths 33 and 1 test the dropped last pixel; 640 x 400 fills the page. The width also
  // serves as the seed.
  for (const auto& [width, height] : {std::pair{640u, 400u}, {33u, 17u}, {1u, 9u}, {2u, 3u}}) {
    const auto pixels = random_image(width, height, width);
    write("img.pi", pi_test::encode_pi(pixels, width, height));
    EXPECT_EQ(load_and_check("img.pi", pixels, width, height), PI_OK) << width << "x" << height;
  }
}

TEST_F(KitPi, CutShortOrDamagedFilesGiveInvalidAndNothingWorse) {
  pi_test::PiEncodeOptions options;
  // With no padding at the end, even a cut of the last byte must be noticed.
  options.padding_bytes = 0;
  options.comment = {'h', 'i'};
  const auto pixels = random_image(24, 10, 7);
  const auto file = pi_test::encode_pi(pixels, 24, 10, options);
  // Runs from an empty file to one that lacks only its last byte; the comment and the header are
  // cut at each position too.
  for (std::size_t cut = 0; cut < file.size(); ++cut) {
    write("cut.pi", std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<long>(cut)));
    EXPECT_EQ(load_and_check("cut.pi", pixels, 24, 10), PI_INVALID) << "cut at " << cut;
  }
  std::mt19937 random(3);
  for (int trial = 0; trial < 300; ++trial) {
    auto damaged = file;
    // The mask is between 1 and 255, never 0, so the chosen byte does change.
    damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
    write("bad.pi", damaged);
    PiInfo info;
    std::uint8_t* rows = nullptr;
    const int result = pi_load("bad.pi", &info, &rows);
    // Damage may still leave a readable picture, so PI_OK is allowed and the pixels are not
    // compared. A damaged size can also ask for too much memory.
    EXPECT_TRUE(result == PI_OK || result == PI_INVALID || result == PI_NO_MEMORY) << result;
    if (result == PI_OK) pi_release(&info, rows);
  }
}

TEST_F(KitPi, AHeaderBeyondAnyScreenIsRefusedBeforeAllocating) {
  // Packed two pixels to a byte, this size would need 32767 * 65535 bytes, about 2 GB. Only 64
  // bytes follow the header, so PI_NO_MEMORY rather than PI_INVALID shows that the size is judged
  // before the pixel data.
  const auto header = pi_test::pi_header_bytes({}, 65535, 65535);
  auto file = header;
  file.insert(file.end(), 64, 0);
  write("huge.pi", file);
  PiInfo info;
  std::uint8_t* rows = nullptr;
  EXPECT_EQ(pi_load("huge.pi", &info, &rows), PI_NO_MEMORY);
}

TEST_F(KitPi, PaletteIsCopiedOrKeptAndTheCommentLoadsSeparately) {
  pi_test::PiEncodeOptions options;
  options.comment = {'a', 0x00, 0x82, 0xA0};  // a NUL does not end a comment
  // 16 colours of three bytes each; byte 3 is therefore the first component of colour 1.
  options.palette.assign(48, 0);
  options.palette[3] = 0xF0;
  const auto pixels = random_image(8, 2, 2);
  write("pal.pi", pi_test::encode_pi(pixels, 8, 2, options));
  options.store_palette = false;
  options.comment.clear();
  write("nopal.pi", pi_test::encode_pi(pixels, 8, 2, options));

  PiInfo info;
  EXPECT_EQ(std::memcmp(info.palette, PAL_DEFAULT, sizeof info.palette), 0)
      << "a new record holds the default colours, for files without a palette";
  // A marker that differs from the default colours, so a loader that filled in the defaults would
  // be caught as well.
  std::memset(info.palette, 0x11, sizeof info.palette);
  std::uint8_t* rows = nullptr;
  ASSERT_EQ(pi_load("nopal.pi", &info, &rows), PI_OK);
  EXPECT_EQ(info.palette[3], 0x11) << "a file without a palette leaves it as it was";
  EXPECT_EQ(info.comment_length, 0u);
  // A file with an empty comment counts as success and leaves the pointer null.
  EXPECT_EQ(pi_load_comment("nopal.pi", &info), PI_OK);
  EXPECT_EQ(info.comment, nullptr);
  pi_release(&info, rows);

  ASSERT_EQ(pi_load("pal.pi", &info, &rows), PI_OK);
  EXPECT_EQ(info.palette[3], 0xF0);
  EXPECT_EQ(info.palette[4], 0x00);
  EXPECT_EQ(info.comment_length, 4u);
  EXPECT_EQ(info.comment, nullptr) << "the comment comes only with pi_load_comment";
  ASSERT_EQ(pi_load_comment("pal.pi", &info), PI_OK);
  ASSERT_NE(info.comment, nullptr);
  // Compared by length, because a string comparison would stop at the NUL in the second byte.
  EXPECT_EQ(std::memcmp(info.comment, "a\0\x82\xA0", 4), 0);
  pi_release(&info, rows);
  EXPECT_EQ(info.comment, nullptr);
}

TEST_F(KitPi, PutRowDrawsGroupsOfEightClippedToThePage) {
  // One row of 24 pixels: colours 0 to 15 then 8 more.
  std::uint8_t row[12];
  // Byte 3 is 0x67. From byte 8 on the colours start again at 0, so byte 8 is 0x01.
  for (int i = 0; i < 12; ++i)
    row[i] = static_cast<std::uint8_t>((2 * i % 16) << 4 | (2 * i + 1) % 16);
  auto colour_at = [](int i) { return i % 16; };
  const auto& video = pc98::machine().video;

  // Covers x = 8 to 31; the pixels on both sides, 7 and 32, must stay clear.
  pi_put_row(8, 5, row, 24);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(pc98_test::pixel(video, 0, 8 + i, 5), colour_at(i)) << i;
  EXPECT_EQ(pc98_test::pixel(video, 0, 7, 5), 0);
  EXPECT_EQ(pc98_test::pixel(video, 0, 32, 5), 0);

  pi_put_row(624, 6, row, 24);  // the third group would lie beyond x = 639
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pc98_test::pixel(video, 0, 624 + i, 6), colour_at(i)) << i;
  EXPECT_EQ(pc98_test::pixel(video, 0, 0, 7), 0) << "nothing runs on into the next row";

  // The group at x = -8 is skipped whole, so x = 0 shows the ninth pixel of the row, colour 8.
  pi_put_row(-8, 8, row, 24);  // the first group lies left of the page
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pc98_test::pixel(video, 0, i, 8), colour_at(8 + i)) << i;

  pi_put_row(0, 400, row, 24);
  pi_put_row(0, -1, row, 24);
  pi_put_row(0, 9, row, 7);  // fewer than 8 pixels: no group
  EXPECT_EQ(pc98_test::pixel(video, 0, 0, 9), 0);
  // At 80 bytes a row, 400 rows end at byte 31999, so a row drawn at y = 400 would start here.
  EXPECT_EQ(video.plane_data(0, 0)[32000], 0);
}

}  // namespace
