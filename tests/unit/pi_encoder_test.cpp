// The Pi encoder: what it writes decodes to the same indices in our decoder and in a plain
// reading of the format, stays inside the format's rules, and is no larger than the files
// of the period's encoders.
#include "pi_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pi/pi_decoder.h"
#include "png_image.h"
#include "support/pi_reencode.h"
#include "support/pi_reference_decoder.h"

namespace {

using pemi2_pi::Bytes;
using pemi2_pi::encode_pi_file;
using pemi2_pi::PiFileOptions;
using pemi2_pi::PiPicture;

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The rules a decoder cannot check for us: a copy never reads the unit it writes or above
// the two rows over the picture, and never runs a unit past the end; the end is padded with
// at least 32 zero bits. (A copy from the position of the copy before it cannot even be
// written: it reads as colours, and the pixels then differ.)
void expect_within_the_format(const pi_reference::Decoded& d) {
  const std::int64_t total = std::int64_t{d.width} * d.height;
  for (const pi_reference::Step& s : d.steps) {
    if (s.literal) continue;
    EXPECT_GE(s.offset, 2) << "copy at " << s.at << " overlaps the unit it writes";
    EXPECT_GE(s.from, -2 * std::int64_t{d.width}) << "copy at " << s.at << " reads above the rows";
    EXPECT_LT(s.at + 2 * static_cast<std::int64_t>(s.units) - 2, total)
        << "copy at " << s.at << " runs past the end";
  }
  EXPECT_GE(d.bits_after, pemi2_pi::kEndPaddingBits);
  EXPECT_LT(d.bits_after, pemi2_pi::kEndPaddingBits + 8);
  EXPECT_TRUE(d.zeros_after);
}

// Encodes `p` and checks the file in both decoders; returns the reference reading.
pi_reference::Decoded expect_round_trip(const PiPicture& p, const PiFileOptions& o = {}) {
  const Bytes file = encode_pi_file(p, o);
  pc98::PiHeader h;
  Bytes indices;
  EXPECT_EQ(pc98::decode_pi(file.data(), file.size(), h, indices), pc98::PiError::kNone);
  EXPECT_TRUE(indices == p.indices) << "our decoder reads other pixels";
  pi_reference::Decoded d = pi_reference::decode(file);
  EXPECT_EQ(d.error, "");
  EXPECT_TRUE(d.pixels == p.indices) << "the reference reading gives other pixels";
  expect_within_the_format(d);
  return d;
}

// --- pictures made here -----------------------------------------------------------------------

// kRepeats: in each run of four pixels of the long line a new colour, then the one after it
// three times; at widths 1 and 2 only a copy from one pixel back would repeat it.
enum class Pattern { kFlat, kChecker, kDither2x2, kStripes, kNoise, kBands, kShapes, kRepeats };

struct MadeCase {
  const char* name;
  unsigned width, height, planes, colours;
  Pattern pattern;
};

PiPicture make_picture(const MadeCase& c) {
  std::mt19937 rng(c.width * 7919u + c.height);
  PiPicture p;
  p.width = c.width;
  p.height = c.height;
  p.planes = c.planes;
  p.indices.resize(std::size_t{c.width} * c.height);
  for (unsigned y = 0; y < c.height; ++y) {
    for (unsigned x = 0; x < c.width; ++x) {
      unsigned v = 0;
      switch (c.pattern) {
        case Pattern::kFlat:
          v = c.colours - 1;
          break;
        case Pattern::kChecker:
          v = (x + y) % 2;
          break;
        case Pattern::kDither2x2:
          v = (y / 40 + (x + y) % 2) % c.colours;
          break;
        case Pattern::kStripes:
          v = (x / 3 + y / 5) % c.colours;
          break;
        case Pattern::kNoise:
          v = static_cast<unsigned>(rng() % c.colours);
          break;
        case Pattern::kBands:
          v = (x * c.colours / c.width + y) % c.colours;
          break;
        case Pattern::kRepeats: {
          const unsigned i = y * c.width + x;
          v = (i / 4 * 2 + (i % 4 == 0 ? 1 : 2)) % c.colours;
          break;
        }
        case Pattern::kShapes: {
          const int dx = static_cast<int>(x % 64) - 32, dy = static_cast<int>(y % 48) - 24;
          v = dx * dx + dy * dy < 300 ? (x / 64 + y / 48) % c.colours : (x + y / 2) % 4 == 0;
          if (rng() % 97 == 0) v = static_cast<unsigned>(rng() % c.colours);
          break;
        }
      }
      p.indices[std::size_t{y} * c.width + x] = static_cast<std::uint8_t>(v);
    }
  }
  return p;
}

class MadePictures : public testing::TestWithParam<MadeCase> {};

TEST_P(MadePictures, DecodeToTheSameIndicesWithinTheFormat) {
  expect_round_trip(make_picture(GetParam()));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Encoder, MadePictures, testing::Values(
    MadeCase{"one_pixel", 1, 1, 4, 16, Pattern::kNoise},
    MadeCase{"column", 1, 37, 4, 16, Pattern::kNoise},
    MadeCase{"column_flat", 1, 40, 4, 1, Pattern::kFlat},
    MadeCase{"column_repeats", 1, 40, 4, 16, Pattern::kRepeats},
    MadeCase{"row", 29, 1, 4, 16, Pattern::kNoise},
    MadeCase{"row_two_colours", 30, 1, 4, 2, Pattern::kChecker},
    MadeCase{"width_two", 2, 33, 4, 16, Pattern::kNoise},
    MadeCase{"width_two_stripes", 2, 40, 4, 16, Pattern::kStripes},
    MadeCase{"width_two_repeats", 2, 40, 4, 16, Pattern::kRepeats},
    MadeCase{"width_three", 3, 11, 4, 16, Pattern::kShapes},
    MadeCase{"odd_checker", 33, 17, 4, 2, Pattern::kChecker},
    MadeCase{"odd_noise", 61, 37, 4, 16, Pattern::kNoise},
    MadeCase{"one_colour_full_screen", 640, 400, 4, 1, Pattern::kFlat},
    MadeCase{"dither_full_screen", 640, 400, 4, 16, Pattern::kDither2x2},
    MadeCase{"shapes_full_screen", 640, 400, 4, 16, Pattern::kShapes},
    MadeCase{"noise_full_screen", 640, 400, 4, 16, Pattern::kNoise},
    MadeCase{"256_colour_noise", 97, 63, 8, 256, Pattern::kNoise},
    MadeCase{"256_colour_bands", 256, 64, 8, 256, Pattern::kBands},
    MadeCase{"256_colour_column", 1, 300, 8, 256, Pattern::kNoise},
    MadeCase{"256_colour_one_pixel", 1, 1, 8, 256, Pattern::kFlat}),
    [](const testing::TestParamInfo<MadeCase>& param_info) { return std::string(param_info.param.name); });
// clang-format on

// A flat picture is one copy; a long dither too. A noise picture is mostly colours, close to
// the cost of its colour codes alone.
TEST(PiEncoder, CompressesWhatRepeats) {
  const auto stream_bytes = [](const MadeCase& c) {
    const PiPicture p = make_picture(c);
    return pemi2_pi::encode_pi_stream(p.indices, p.width, p.height, p.planes).size();
  };
  // Padding included: 4 bytes.
  EXPECT_LE(stream_bytes({"", 640, 400, 4, 1, Pattern::kFlat}), 10u);
  EXPECT_LE(stream_bytes({"", 640, 400, 4, 2, Pattern::kChecker}), 15u);
  const std::size_t noise = stream_bytes({"", 640, 400, 4, 16, Pattern::kNoise});
  EXPECT_LT(noise, 640u * 400 * 3 / 4);  // under 6 bits a pixel
}

// After a copy from position 0 with the 4-back variant, the next unit repeats the flat pair
// before it: position 0 (now 2 back) would copy it, but the same code again means colours.
TEST(PiEncoder, NeverCopiesFromPositionZeroRightAfterPositionZero) {
  PiPicture p;
  p.width = 16;
  p.height = 3;
  p.indices = {1, 2, 1, 1, 2, 3, 1, 1, 1, 1, 4, 5, 6, 7, 8, 9, 9, 3, 5, 8, 2, 2, 7, 4,
               4, 6, 1, 5, 7, 3, 2, 8, 6, 4, 8, 3, 3, 7, 1, 9, 5, 5, 2, 6, 9, 4, 1, 7};
  const pi_reference::Decoded d = expect_round_trip(p);
  bool trap_met = false;  // the fixture's point: the forbidden copy was there to take
  for (std::size_t i = 1; i < d.steps.size(); ++i) {
    const auto &before = d.steps[i - 1], &s = d.steps[i];
    if (s.literal && s.position == 0 && before.position == 0 && !before.literal) trap_met = true;
  }
  EXPECT_TRUE(trap_met);
}

TEST(PiEncoder, WritesTheHeaderAsGiven) {
  PiPicture p = make_picture({"", 5, 3, 4, 16, Pattern::kNoise});
  p.palette.resize(48);
  for (std::size_t i = 0; i < 48; ++i) p.palette[i] = static_cast<std::uint8_t>(i << 4);
  PiFileOptions o;
  o.comment = {'U', 's', 'e', 'r', ':', 0x83, 0x79, '\r', '\n', 0x00};
  o.dummy = {'H', 'I', 'D'};
  o.aspect_n = 2;
  o.aspect_m = 1;
  o.saver = {'P', 'E', 'M', 'I'};
  o.extension = {0x02, 0, 0, 0, 5};
  pi_reference::Decoded d = expect_round_trip(p, o);
  EXPECT_EQ(d.comment, o.comment);
  EXPECT_EQ(d.dummy, o.dummy);
  EXPECT_EQ(d.mode, 0u);
  EXPECT_EQ(d.aspect_n, 2u);
  EXPECT_EQ(d.aspect_m, 1u);
  EXPECT_EQ(d.saver, "PEMI");
  EXPECT_EQ(d.extension, o.extension);
  EXPECT_EQ(d.palette, p.palette);

  p.palette.clear();  // none stored: mode bit 7
  d = expect_round_trip(p);
  EXPECT_EQ(d.mode, 0x80u);
  EXPECT_TRUE(d.palette.empty());
  EXPECT_EQ(d.saver, "    ");
}

TEST(PiEncoder, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* why;
    void (*spoil)(PiPicture&, PiFileOptions&);
  };
  const Case cases[] = {
      {"planes", [](PiPicture& p, PiFileOptions&) { p.planes = 5; }},
      {"outside 1 to 65535", [](PiPicture& p, PiFileOptions&) { p.width = 0; }},
      {"outside 1 to 65535", [](PiPicture& p, PiFileOptions&) { p.height = 65536; }},
      {"pixel count", [](PiPicture& p, PiFileOptions&) { p.indices.pop_back(); }},
      {"colour index 16", [](PiPicture& p, PiFileOptions&) { p.indices[3] = 16; }},
      {"takes 48 bytes", [](PiPicture& p, PiFileOptions&) { p.palette.assign(47, 0); }},
      {"1Ah",
       [](PiPicture&, PiFileOptions& o) {
         o.comment = {'a', 0x1A};
       }},
      {"00h",
       [](PiPicture&, PiFileOptions& o) {
         o.dummy = {'a', 0x00};
       }},
      {"65535", [](PiPicture&, PiFileOptions& o) { o.extension.resize(65536); }},
  };
  for (const Case& c : cases) {
    PiPicture p = make_picture({"", 4, 4, 4, 16, Pattern::kNoise});
    PiFileOptions o;
    c.spoil(p, o);
    try {
      encode_pi_file(p, o);
      ADD_FAILURE() << "accepted: " << c.why;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
}

// --- the period encoders' samples -------------------------------------------------------------

std::vector<std::string> sample_names() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(PEMI2_PI_SAMPLES)) {
    if (e.path().extension() == ".pi") names.push_back(e.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PiEncoderSamples, EveryPngEncodesToItsIndices) {
  const std::vector<std::string> names = sample_names();
  ASSERT_EQ(names.size(), 7u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const pemi2_pi::IndexedImage png =
        pemi2_pi::read_png(std::string(PEMI2_PI_SAMPLES) + "/" + name + ".png");
    PiPicture p;
    p.width = png.width;
    p.height = png.height;
    p.planes = png.colours() <= 16 ? 4 : 8;
    p.indices = png.indices;
    p.palette = png.palette;
    expect_round_trip(p);
  }
}

// The plain reading is only a check if it reads real files right: the samples' pixels, and the
// start of MG's stream, step by step: a copy, colours, then the same code again as a copy.
TEST(PiEncoderSamples, TheReferenceReadingReadsThem) {
  for (const std::string& name : sample_names()) {
    SCOPED_TRACE(name);
    const pi_reference::Decoded d =
        pi_reference::decode(read_file(std::string(PEMI2_PI_SAMPLES) + "/" + name + ".pi"));
    ASSERT_EQ(d.error, "");
    EXPECT_TRUE(d.pixels ==
                pemi2_pi::read_png(std::string(PEMI2_PI_SAMPLES) + "/" + name + ".png").indices);
    EXPECT_GE(d.bits_after, 32u);  // not always zeros: MG's 64x48 file has 18 other bits first
  }
  const pi_reference::Decoded mg =
      pi_reference::decode(read_file(std::string(PEMI2_PI_SAMPLES) + "/mg_16c_64x48.pi"));
  ASSERT_GE(mg.steps.size(), 4u);
  EXPECT_FALSE(mg.steps[0].literal);
  EXPECT_EQ(mg.steps[0].offset, 4);
  EXPECT_EQ(mg.steps[0].units, 1u);
  EXPECT_TRUE(mg.steps[1].literal);
  EXPECT_EQ(mg.steps[1].units, 2u);
  EXPECT_FALSE(mg.steps[2].literal);  // position 0 again, but after colours: a copy
  EXPECT_EQ(mg.steps[2].position, 0);
  EXPECT_EQ(mg.steps[2].offset, 4);
  EXPECT_EQ(std::vector<std::uint8_t>(mg.pixels.begin(), mg.pixels.begin() + 8),
            (std::vector<std::uint8_t>{5, 0, 0, 0, 0xB, 0, 0, 0}));
}

// With the header the period encoder chose (comment, palette or none, aspect, saver code,
// extension), our file is at most 5% larger than theirs.
TEST(PiEncoderSamples, NoLargerThanThePeriodEncodersPlusFivePercent) {
  for (const std::string& name : sample_names()) {
    SCOPED_TRACE(name);
    const Bytes theirs = read_file(std::string(PEMI2_PI_SAMPLES) + "/" + name + ".pi");
    pc98::PiHeader h;
    PiPicture p;
    ASSERT_EQ(pc98::decode_pi(theirs.data(), theirs.size(), h, p.indices), pc98::PiError::kNone);
    pi_reencode::describe_like(h, p);
    const auto o = pi_reencode::options_like(h);
    const Bytes ours = encode_pi_file(p, o);
    EXPECT_LE(ours.size() * 100, theirs.size() * 105) << ours.size() << " vs " << theirs.size();
    RecordProperty(name, std::to_string(ours.size()) + " of " + std::to_string(theirs.size()));
    expect_round_trip(p, o);
  }
}

}  // namespace
