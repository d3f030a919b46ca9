#include "pi/pi_decoder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/pi_literal_encoder.h"
#include "support/pi_reference_decoder.h"
#include "support/pi_short_record.h"

namespace {

using pc98::decode_pi;
using pc98::parse_pi_header;
using pc98::PiError;
using pc98::PiHeader;
using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string sample_path(const std::string& name) {
  return std::string(PEMI2_PI_SAMPLES) + "/" + name;
}

struct PngImage {
  unsigned width = 0;
  unsigned height = 0;
  Bytes indices;
  Bytes palette;  // R G B per entry
};

// Reads an 8-bit palette PNG without expanding the palette: the pixel values are the indices.
bool read_palette_png(const std::string& path, PngImage& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
      png_set_packing(png);
      out.width = png_get_image_width(png, info);
      out.height = png_get_image_height(png, info);
      png_colorp plte = nullptr;
      int entries = 0;
      png_get_PLTE(png, info, &plte, &entries);
      for (int i = 0; i < entries; ++i)
        out.palette.insert(out.palette.end(), {plte[i].red, plte[i].green, plte[i].blue});
      out.indices.resize(std::size_t{out.width} * out.height);
      for (unsigned y = 0; y < out.height; ++y)
        png_read_row(png, &out.indices[y * out.width], nullptr);
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return ok;
}

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// --- the sample files written by period encoders ----------------------------------------------

struct SampleCase {
  const char* name;
  unsigned width, height, planes;
  bool has_palette;
  std::string_view comment;
  std::uint8_t aspect_n, aspect_m;
  std::array<char, 4> machine;
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class PiSampleTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(PiSampleTest, DecodesToThePngIndicesWithItsHeader) {
  const SampleCase& c = GetParam();
  const Bytes file = read_file(sample_path(std::string(c.name) + ".pi"));
  ASSERT_FALSE(file.empty());
  PngImage png;
  ASSERT_TRUE(read_palette_png(sample_path(std::string(c.name) + ".png"), png));

  PiHeader h;
  Bytes indices;
  ASSERT_EQ(decode_pi(file.data(), file.size(), h, indices), PiError::kNone);
  EXPECT_EQ(h.width, c.width);
  EXPECT_EQ(h.height, c.height);
  EXPECT_EQ(h.planes, c.planes);
  EXPECT_EQ(h.has_palette, c.has_palette);
  EXPECT_EQ(h.comment, bytes_of(c.comment));
  EXPECT_TRUE(h.dummy.empty());
  EXPECT_EQ(h.aspect_n, c.aspect_n);
  EXPECT_EQ(h.aspect_m, c.aspect_m);
  EXPECT_EQ(h.machine, c.machine);
  ASSERT_EQ(png.width, c.width);
  ASSERT_EQ(png.height, c.height);
  EXPECT_EQ(indices, png.indices);
  // The PNG carries the stored palette, or 00h/77h/FFh levels for a file without one.
  ASSERT_EQ(h.palette.size(), std::size_t{3} << c.planes);
  const std::size_t common = std::min(h.palette.size(), png.palette.size());
  EXPECT_TRUE(std::equal(h.palette.begin(), h.palette.begin() + static_cast<std::ptrdiff_t>(common),
                         png.palette.begin()));

  PiHeader header_only;
  ASSERT_EQ(parse_pi_header(file.data(), file.size(), header_only), PiError::kNone);
  EXPECT_EQ(header_only.comment, h.comment);
  EXPECT_EQ(header_only.data_offset, h.data_offset);
}

constexpr std::array<char, 4> kMg = {'M', 'G', ' ', ' '};
constexpr std::array<char, 4> kPref = {'P', 'R', 'E', 'F'};
std::string test_name(std::string n) {
  for (char& ch : n) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return n;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Samples, PiSampleTest,
    ::testing::Values(
        SampleCase{"mg_16c_320x200_defpal_aspect2-1", 320, 200, 4, false, "default palette, 2:1 ",
                   2, 1, kMg},
        SampleCase{"mg_16c_64x48", 64, 48, 4, true, "small ", 1, 1, kMg},
        SampleCase{"mg_16c_33x17", 33, 17, 4, true, "User:tester \r\nMG test 16 ", 1, 1, kMg},
        SampleCase{"mg_256c_7x5", 7, 5, 8, true, "small ", 1, 1, kMg},
        SampleCase{"pilib_16c_61x37_exttags", 61, 37, 4, true, "pilib sample: odd width, ext tags",
                   0, 0, {'P', 'C', '9', '8'}},
        SampleCase{"pilib_16c_3x11", 3, 11, 4, true, "", 0, 0, kPref},
        SampleCase{"pilib_16c_1x19", 1, 19, 4, true, "width 1", 0, 0, kPref}),
    [](const auto& p) { return test_name(p.param.name); });
// clang-format on

TEST(PiHeaderTest, ExtensionTagsOfThePilibSample) {
  const Bytes file = read_file(sample_path("pilib_16c_61x37_exttags.pi"));
  PiHeader h;
  ASSERT_EQ(parse_pi_header(file.data(), file.size(), h), PiError::kNone);
  EXPECT_EQ(h.extension.size(), 20u);
  ASSERT_EQ(h.ext_records.size(), 4u);
  EXPECT_EQ(h.ext_untagged_offset, 20u);
  std::uint32_t v = 0;
  ASSERT_TRUE(pi_test::find_short_record(h, 0x01, v));
  EXPECT_EQ(v, (100u << 16) | 50u);
  ASSERT_TRUE(pi_test::find_short_record(h, 0x02, v));
  EXPECT_EQ(v, 5u);
  ASSERT_TRUE(pi_test::find_short_record(h, 0x03, v));
  EXPECT_EQ(v, 4u);
  ASSERT_TRUE(pi_test::find_short_record(h, 0x04, v));
  EXPECT_EQ(v, 16u);
  EXPECT_FALSE(pi_test::find_short_record(h, 0x05, v));
}

// Comment up to the first 1Ah (00h inside it is text), dummy up to the first 00h (1Ah inside
// it is allowed), named and short extension records followed by opaque machine data.
TEST(PiHeaderTest, CommentDummyAndExtensionAreaBoundaries) {
  pi_test::PiEncodeOptions o;
  o.comment = {'a', 0x00, 'b', '\r', '\n'};
  o.dummy = {'H', 0x1A, 0xFF};
  o.extension = {'x',  'y',  'z',  'w',  0x00, 0x02, 0xAB, 0xCD,  // named record, 2 bytes
                 0x02, 0x00, 0x00, 0x00, 0x07,                    // short record: transparent 7
                 0x80, 0x01, 0x02, 0x03, 0x04, 0x05};             // not a record: machine data
  o.aspect_n = 3;
  o.aspect_m = 7;  // any aspect is decoded; refusing it is the caller's business
  const Bytes pixels = {1, 2, 3, 4, 5, 6};
  const Bytes file = pi_test::encode_pi(pixels, 3, 2, o);
  PiHeader h;
  Bytes indices;
  ASSERT_EQ(decode_pi(file.data(), file.size(), h, indices), PiError::kNone);
  EXPECT_EQ(indices, pixels);
  EXPECT_EQ(h.comment, o.comment);
  EXPECT_EQ(h.dummy, o.dummy);
  EXPECT_EQ(h.extension, o.extension);
  ASSERT_EQ(h.ext_records.size(), 2u);
  EXPECT_FALSE(h.ext_records[0].is_short);
  EXPECT_EQ(h.ext_records[0].id, (std::array<std::uint8_t, 4>{'x', 'y', 'z', 'w'}));
  EXPECT_EQ(h.ext_records[0].data, (Bytes{0xAB, 0xCD}));
  std::uint32_t v = 0;
  ASSERT_TRUE(pi_test::find_short_record(h, 0x02, v));
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(h.ext_untagged_offset, 13u);
  EXPECT_EQ(h.aspect_n, 3);
  EXPECT_EQ(h.aspect_m, 7);
}

TEST(PiHeaderTest, DefaultPalettesWhenNoneIsStored) {
  pi_test::PiEncodeOptions o;
  o.store_palette = false;
  PiHeader h;
  Bytes file = pi_test::pi_header_bytes(o, 2, 2);
  ASSERT_EQ(parse_pi_header(file.data(), file.size(), h), PiError::kNone);
  EXPECT_FALSE(h.has_palette);
  EXPECT_EQ(h.data_offset, file.size());
  auto rgb = [&h](unsigned i) {
    return Bytes(h.palette.begin() + 3 * i, h.palette.begin() + 3 * i + 3);
  };
  EXPECT_EQ(rgb(0), (Bytes{0, 0, 0}));
  EXPECT_EQ(rgb(1), (Bytes{0, 0, 0x77}));  // bit 0 blue
  EXPECT_EQ(rgb(2), (Bytes{0x77, 0, 0}));  // bit 1 red
  EXPECT_EQ(rgb(4), (Bytes{0, 0x77, 0}));  // bit 2 green
  EXPECT_EQ(rgb(8), (Bytes{0, 0, 0}));     // bright black is black
  EXPECT_EQ(rgb(14), (Bytes{0xFF, 0xFF, 0}));

  o.planes = 8;  // GGGRRRBB, pilib's linear scale
  file = pi_test::pi_header_bytes(o, 2, 2);
  ASSERT_EQ(parse_pi_header(file.data(), file.size(), h), PiError::kNone);
  ASSERT_EQ(h.palette.size(), 768u);
  EXPECT_EQ(rgb(0xFF), (Bytes{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(rgb(0x1C), (Bytes{0xFF, 0, 0}));
  EXPECT_EQ(rgb(0x20), (Bytes{0, 0x24, 0}));
  EXPECT_EQ(rgb(0x10), (Bytes{0x92, 0, 0}));
  EXPECT_EQ(rgb(0x02), (Bytes{0, 0, 0xAA}));
}

struct BadHeaderCase {
  const char* what;
  Bytes file;
  PiError expected;
};

void PrintTo(const BadHeaderCase& c, std::ostream* os) { *os << c.what; }

class PiBadHeaderTest : public ::testing::TestWithParam<BadHeaderCase> {};

TEST_P(PiBadHeaderTest, IsRefusedBeforeAnyPixelWork) {
  const BadHeaderCase& c = GetParam();
  PiHeader h;
  Bytes indices;
  // The pixel limit belongs to decoding; the header itself is fine.
  const PiError header_result = c.expected == PiError::kTooLarge ? PiError::kNone : c.expected;
  EXPECT_EQ(parse_pi_header(c.file.data(), c.file.size(), h), header_result);
  EXPECT_EQ(decode_pi(c.file.data(), c.file.size(), h, indices), c.expected);
  EXPECT_EQ(indices.capacity(), 0u);  // nothing allocated
}

// A header and `tail` zero bytes of stream; a negative tail cuts into the header.
Bytes header_with(unsigned w, unsigned h, unsigned planes = 4, int tail = 64) {
  pi_test::PiEncodeOptions o;
  o.planes = planes;
  Bytes file = pi_test::pi_header_bytes(o, w, h);
  file.resize(static_cast<std::size_t>(static_cast<int>(file.size()) + tail), 0);
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, PiBadHeaderTest,
    ::testing::Values(
        BadHeaderCase{"empty", {}, PiError::kNotPi},
        BadHeaderCase{"signature", {'P', 'I', 0x1A, 0x00}, PiError::kNotPi},
        BadHeaderCase{"no_1A", {'P', 'i', 'a', 'b'}, PiError::kTruncated},
        BadHeaderCase{"no_00", {'P', 'i', 0x1A, 'a'}, PiError::kTruncated},
        BadHeaderCase{
            "short_fields", {'P', 'i', 0x1A, 0x00, 0x00, 0x00, 0x00, 0x04}, PiError::kTruncated},
        BadHeaderCase{"ext_past_end",
                      {'P', 'i', 0x1A, 0x00, 0x80, 0, 0, 4, ' ', ' ', ' ', ' ', 0x00, 0x10, 1, 2},
                      PiError::kTruncated},
        BadHeaderCase{"palette_past_end", header_with(4, 4, 4, -10), PiError::kTruncated},
        BadHeaderCase{"planes_5", header_with(4, 4, 5), PiError::kNotPi},
        BadHeaderCase{"width_0", header_with(0, 4), PiError::kNotPi},
        BadHeaderCase{"height_0", header_with(4, 0), PiError::kNotPi},
        BadHeaderCase{"too_large", header_with(65535, 65535), PiError::kTooLarge}),
    [](const auto& p) { return std::string(p.param.what); });

TEST(PiHeaderTest, PixelLimitIsInclusive) {
  const Bytes file = pi_test::encode_pi(Bytes(100, 3), 10, 10);
  PiHeader h;
  Bytes indices;
  EXPECT_EQ(decode_pi(file.data(), file.size(), h, indices, 99), PiError::kTooLarge);
  EXPECT_EQ(indices.capacity(), 0u);
  EXPECT_EQ(decode_pi(file.data(), file.size(), h, indices, 100), PiError::kNone);
  EXPECT_EQ(indices, Bytes(100, 3));
}

// --- hand-written streams: one rule of the bit stream each --------------------------------------

struct StreamCase {
  const char* what;
  unsigned planes, width, height;
  const char* bits;  // the whole pixel stream; the file ends right after it
  PiError expected;
  Bytes pixels;  // when expected is kNone
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.what << " bits " << c.bits; }

class PiStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(PiStreamTest, Decodes) {
  const StreamCase& c = GetParam();
  pi_test::PiEncodeOptions o;
  o.planes = c.planes;
  o.store_palette = false;
  Bytes file = pi_test::pi_header_bytes(o, c.width, c.height);
  pi_test::BitWriter bits;
  bits.put_string(c.bits);
  const Bytes stream = bits.finish();
  file.insert(file.end(), stream.begin(), stream.end());
  PiHeader h;
  Bytes indices;
  ASSERT_EQ(decode_pi(file.data(), file.size(), h, indices), c.expected);
  if (c.expected == PiError::kNone) {
    EXPECT_EQ(indices, c.pixels);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Rules, PiStreamTest,
    ::testing::Values(
        // Seeds 5, 5; copy one unit; literal: left 5 `011101` is index 13 = colour 8, left 8
        // `001` is index 3 = 5; more: left 5 `10` is now 8 (moved to front), left 8 `11` = 8.
        StreamCase{"colour_code_example", 4, 6, 1, "011011 10  00 0  00 011101 001 1 10 11 0",
                   PiError::kNone, {5, 5, 8, 5, 8, 8}},
        // After a literal run the same position code is a copy: 00 copies F F from 2 back, then
        // 01 (one row up) reaches the seed pattern: 0 0.
        StreamCase{"reset_after_literal", 4, 8, 1, "10 10  00 0  00 11 10 0  00 0  01 0",
                   PiError::kNone, {0, 0, 15, 15, 15, 15, 0, 0}},
        // 24 bits exactly: the run ends with the image, no continuation bit is read.
        StreamCase{"literal_ends_with_image", 4, 2, 2, "011011 10 00 0 00 01000 011000",
                   PiError::kNone, {5, 5, 1, 9}},
        StreamCase{"literal_cut_short", 4, 2, 3, "011011 10 00 0 00 01000 011000",
                   PiError::kTruncated, {}},
        // 256 colours: index 255 of table 0 is 1; index 67 of table 1 is BEh; index 13 of
        // table 0 is F3h.
        StreamCase{"codes_256", 8, 2, 1, "01111111111111 0111110000011 00 0 0000",
                   PiError::kNone, {1, 0xBE}},
        StreamCase{"code_256_index_13", 8, 4, 1, "10 0110101 00 100",
                   PiError::kNone, {0, 0xF3, 0, 0xF3}},
        // Width 1: position 0 with different seeds reaches 4 back, before the 2 virtual rows.
        StreamCase{"width1_parity", 4, 1, 4, "10 11  00 0  10 0", PiError::kNone, {0, 15, 0, 15}},
        StreamCase{"width1_up_right", 4, 1, 2, "10 10 110 0", PiError::kCorrupt, {}},
        // A copy of 7 units into a 3-pixel image stops at its end.
        StreamCase{"copy_truncated", 4, 3, 1, "10 10 00 11011 000", PiError::kNone, {0, 0, 0}},
        StreamCase{"length_32_prefix", 4, 2, 1,
                   "10 10 00 11111111111111111111111111111111 0 "
                   "00000000000000000000000000000000 00000",
                   PiError::kNone, {0, 0}},
        StreamCase{"length_33_prefix", 4, 2, 1, "10 10 00 111111111111111111111111111111111 0 0000",
                   PiError::kCorrupt, {}},
        StreamCase{"stream_missing", 4, 2, 1, "", PiError::kTruncated, {}}),
    [](const auto& p) { return std::string(p.param.what); });
// clang-format on

// --- round trips through the test encoder -------------------------------------------------------

unsigned below(std::mt19937& rng, unsigned n) { return static_cast<unsigned>(rng() % n); }

// Blocks, stripes, dithers and noise, so that every position, long lengths and literal runs
// all occur.
Bytes test_picture(unsigned w, unsigned h, unsigned colours, std::mt19937& rng) {
  Bytes px(std::size_t{w} * h);
  const unsigned kind = below(rng, 4);
  const unsigned a = below(rng, colours);
  const unsigned b = below(rng, colours);
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      unsigned v = 0;
      switch (kind) {
        case 0:
          v = below(rng, colours);
          break;
        case 1:
          v = ((x + y) & 1) ? a : b;
          break;
        case 2:
          v = ((x / 3 + y / 2) % colours);
          break;
        default:
          v = below(rng, 8) == 0 ? below(rng, colours) : (((x >> 2) ^ (y >> 1)) & 1 ? a : b);
          break;
      }
      px[std::size_t{y} * w + x] = static_cast<std::uint8_t>(v);
    }
  }
  return px;
}

TEST(PiRoundTripTest, RandomPicturesOfManyShapes) {
  std::mt19937 rng(1234);
  for (int i = 0; i < 400; ++i) {
    const unsigned planes = (i % 3 == 0) ? 8 : 4;
    const unsigned w = (i < 40) ? 1 + i % 3 : 1 + below(rng, 70);
    const unsigned h = 1 + below(rng, 40);
    const Bytes px = test_picture(w, h, 1u << planes, rng);
    pi_test::PiEncodeOptions o;
    o.planes = planes;
    o.copies = (i % 5) != 4;
    o.padding_bytes = i % 2;
    const Bytes file = pi_test::encode_pi(px, w, h, o);
    PiHeader hd;
    Bytes indices;
    ASSERT_EQ(decode_pi(file.data(), file.size(), hd, indices), PiError::kNone)
        << "case " << i << " " << w << "x" << h << " planes " << planes;
    ASSERT_EQ(indices, px) << "case " << i << " " << w << "x" << h << " planes " << planes;
  }
}

// --- random streams against the plain reading -------------------------------------------------

void put_index(pi_test::BitWriter& bits, unsigned k, unsigned planes) {
  if (k < 2) {
    bits.put(2 | k, 2);
    return;
  }
  int j = 0;
  while ((k >> (j + 2)) != 0) ++j;
  bits.put(0, 1);
  bits.put((1u << j) - 1, j);
  if (j + 2 != static_cast<int>(planes)) bits.put(0, 1);
  bits.put(k - (2u << j), j + 1);
}

void put_position(pi_test::BitWriter& bits, int pos) {
  static constexpr unsigned kCode[5] = {0, 1, 2, 6, 7};
  bits.put(kCode[pos], pos < 3 ? 2 : 3);
}

void put_length(pi_test::BitWriter& bits, int j, std::uint64_t v) {
  bits.put((std::uint64_t{1} << (j + 1)) - 2, j + 1);  // j ones and a zero
  if (j > 0) bits.put(v, j);
}

// A valid stream that no encoder would write: copies from any position but the last one
// (up-right only where it is not the pixel itself), lengths up to 2^13 units that often run
// past the end, overlapping copies at every width, and colour runs with random indices.
Bytes random_stream_file(unsigned w, unsigned h, unsigned planes, std::mt19937& rng) {
  pi_test::PiEncodeOptions o;
  o.planes = planes;
  o.store_palette = false;
  Bytes file = pi_test::pi_header_bytes(o, w, h);
  pi_test::BitWriter bits;
  const unsigned colours = 1u << planes;
  put_index(bits, below(rng, colours), planes);
  put_index(bits, below(rng, colours), planes);
  const std::uint64_t total = std::uint64_t{w} * h;
  std::uint64_t done = 0;
  int prev = -1;
  while (done < total) {
    if (prev >= 0 && below(rng, 3) == 0) {
      put_position(bits, prev);
      for (;;) {
        put_index(bits, below(rng, colours), planes);
        put_index(bits, below(rng, colours), planes);
        done += 2;
        if (done >= total) break;
        const unsigned more = below(rng, 3) != 0;
        bits.put(more, 1);
        if (!more) break;
      }
      prev = -1;
      continue;
    }
    int pos = 0;
    do {
      pos = static_cast<int>(below(rng, 5));
    } while (pos == prev || (pos == 3 && w == 1));
    const int j = static_cast<int>(below(rng, 8) == 0 ? below(rng, 14) : below(rng, 6));
    const std::uint64_t v = j > 0 ? below(rng, 1u << j) : 0;
    put_position(bits, pos);
    put_length(bits, j, v);
    done += std::min<std::uint64_t>(2 * ((std::uint64_t{1} << j) + v), total - done);
    prev = pos;
  }
  const Bytes stream = bits.finish();
  file.insert(file.end(), stream.begin(), stream.end());
  file.insert(file.end(), below(rng, 5), 0);
  return file;
}

TEST(PiRandomStreamTest, DecodesAsThePlainReadingDoes) {
  std::mt19937 rng(2024);
  for (int i = 0; i < 600; ++i) {
    const unsigned planes = (i % 4 == 0) ? 8 : 4;
    const unsigned w = (i < 120) ? 1 + i % 12 : 1 + below(rng, 90);
    const unsigned h = 1 + below(rng, 30);
    const Bytes file = random_stream_file(w, h, planes, rng);
    const pi_reference::Decoded ref = pi_reference::decode(file);
    ASSERT_EQ(ref.error, "") << "case " << i;
    PiHeader hd;
    Bytes indices;
    ASSERT_EQ(decode_pi(file.data(), file.size(), hd, indices), PiError::kNone)
        << "case " << i << " " << w << "x" << h << " planes " << planes;
    ASSERT_EQ(indices, ref.pixels) << "case " << i << " " << w << "x" << h << " planes " << planes;
  }
}

// Cut anywhere, a stream is truncated exactly when the plain reading runs out of bits. (At
// width 1 a cut can also turn the last bits into up-right, which is corrupt there.)
TEST(PiRandomStreamTest, EveryCutIsTruncatedExactlyWhenTheBitsRunOut) {
  std::mt19937 rng(77);
  for (int i = 0; i < 40; ++i) {
    const unsigned planes = (i % 4 == 0) ? 8 : 4;
    const unsigned w = 2 + below(rng, 40);
    const Bytes file = random_stream_file(w, 1 + below(rng, 12), planes, rng);
    const std::size_t stream_start = pi_reference::decode(file).stream_start;
    for (std::size_t cut = stream_start; cut <= file.size(); ++cut) {
      const Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
      const pi_reference::Decoded ref = pi_reference::decode(part);
      PiHeader hd;
      Bytes indices;
      const PiError e = decode_pi(part.data(), part.size(), hd, indices);
      ASSERT_EQ(e, ref.error.empty() ? PiError::kNone : PiError::kTruncated)
          << "case " << i << " cut " << cut << ": " << ref.error;
      EXPECT_EQ(indices, ref.error.empty() ? ref.pixels : Bytes{})
          << "case " << i << " cut " << cut;
    }
  }
}

// A long length code after 1 to 64 colour units of 5 bits each starts at every bit offset
// of the reader's 64-bit window; j = 26 is the longest code read without a second refill.
TEST(PiRandomStreamTest, LengthCodesAtEveryBitOffset) {
  for (const int j : {0, 1, 5, 25, 26, 27, 31, 32}) {
    for (unsigned units = 1; units <= 64; ++units) {
      pi_test::PiEncodeOptions o;
      o.store_palette = false;
      Bytes file = pi_test::pi_header_bytes(o, 8, 40);
      pi_test::BitWriter bits;
      bits.put_string("10 11  00 0  00");  // seeds 0, 15; one unit 4 back; colours follow
      for (unsigned u = 0; u < units; ++u) {
        put_index(bits, u % 16, 4);
        bits.put_string(u + 1 < units ? "10 1" : "10 0");
      }
      put_position(bits, 1 + static_cast<int>(units % 4));
      put_length(bits, j, j > 0 ? units & ((std::uint64_t{1} << j) - 1) : 0);
      const Bytes stream = bits.finish();
      file.insert(file.end(), stream.begin(), stream.end());
      file.insert(file.end(), 200, 0);  // zero bits still decode: short copies and colours
      const pi_reference::Decoded ref = pi_reference::decode(file);
      ASSERT_EQ(ref.error, "") << "j " << j << " units " << units;
      PiHeader hd;
      Bytes indices;
      ASSERT_EQ(decode_pi(file.data(), file.size(), hd, indices), PiError::kNone)
          << "j " << j << " units " << units;
      ASSERT_EQ(indices, ref.pixels) << "j " << j << " units " << units;
    }
  }
}

// The caller's vector may hold anything, of any size; the result does not depend on it.
TEST(PiRandomStreamTest, TheCallersBufferMayHoldAnything) {
  std::mt19937 rng(8);
  const Bytes file = random_stream_file(37, 23, 4, rng);
  PiHeader hd;
  Bytes fresh;
  ASSERT_EQ(decode_pi(file.data(), file.size(), hd, fresh), PiError::kNone);
  for (const std::size_t size : {std::size_t{1}, std::size_t{37 * 23}, std::size_t{5000}}) {
    Bytes reused(size, 0xEE);
    ASSERT_EQ(decode_pi(file.data(), file.size(), hd, reused), PiError::kNone) << size;
    EXPECT_EQ(reused, fresh) << size;
  }
  Bytes reused(5000, 0xEE);
  const Bytes cut(file.begin(), file.end() - 8);
  EXPECT_EQ(decode_pi(cut.data(), cut.size(), hd, reused), PiError::kTruncated);
  EXPECT_TRUE(reused.empty());
}

// --- damaged files ------------------------------------------------------------------------------

std::vector<std::string> sample_names() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(PEMI2_PI_SAMPLES)) {
    if (e.path().extension() == ".pi") names.push_back(e.path().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Damaged sizes can ask for huge pictures; the limit keeps them quick.
constexpr std::size_t kDamagedLimit = 1u << 17;

// A result that is either an error, or a complete image of valid indices.
void expect_defined(PiError e, const PiHeader& h, const Bytes& indices) {
  if (e != PiError::kNone) {
    EXPECT_TRUE(indices.empty());
    return;
  }
  ASSERT_EQ(indices.size(), std::size_t{h.width} * h.height);
  EXPECT_LT(*std::max_element(indices.begin(), indices.end()), h.colours());
}

// Cutting the file shorter fails with kTruncated until only padding is missing; from that
// length on the picture is complete.
TEST(PiDamageTest, EveryCutOfEverySample) {
  for (const std::string& path : sample_names()) {
    const Bytes file = read_file(path);
    PiHeader h;
    Bytes full;
    ASSERT_EQ(decode_pi(file.data(), file.size(), h, full), PiError::kNone) << path;
    bool decoded_before = false;
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
      const Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
      Bytes indices;
      const PiError e = decode_pi(part.data(), part.size(), h, indices);
      if (e == PiError::kNone) {
        EXPECT_EQ(indices, full) << path << " cut " << cut;
        decoded_before = true;
      } else {
        EXPECT_EQ(e, cut < 2 ? PiError::kNotPi : PiError::kTruncated) << path << " cut " << cut;
        EXPECT_FALSE(decoded_before) << path << " cut " << cut;
      }
    }
  }
}

TEST(PiDamageTest, FlippedBitsAndBytesGiveDefinedResults) {
  std::mt19937 rng(99);
  for (const std::string& path : sample_names()) {
    const Bytes file = read_file(path);
    const std::size_t step =
        std::max<std::size_t>(1, file.size() * 8 / 600);  // every bit of small files
    for (std::size_t i = 0; i < file.size() * 8; i += step) {
      Bytes bad = file;
      bad[i / 8] ^= static_cast<std::uint8_t>(1u << (i % 8));
      PiHeader h;
      Bytes indices;
      expect_defined(decode_pi(bad.data(), bad.size(), h, indices, kDamagedLimit), h, indices);
    }
    for (int round = 0; round < 100; ++round) {
      Bytes bad = file;
      for (int k = 0; k < 4; ++k)
        bad[rng() % bad.size()] = static_cast<std::uint8_t>(below(rng, 256));
      PiHeader h;
      Bytes indices;
      expect_defined(decode_pi(bad.data(), bad.size(), h, indices, kDamagedLimit), h, indices);
    }
  }
}

TEST(PiDamageTest, FuzzCorpusReplays) {
  const std::filesystem::path dir = std::string(PEMI2_FUZZ_CORPUS) + "/pi_decoder";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const Bytes file = read_file(e.path());
    PiHeader h;
    Bytes indices;
    expect_defined(decode_pi(file.data(), file.size(), h, indices, kDamagedLimit), h, indices);
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
