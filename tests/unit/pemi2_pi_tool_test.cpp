// The pemi2-pi program as a user runs it: its answers, its files and its exit statuses.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "console_check.h"
#include "pi/pi_decoder.h"
#include "png_image.h"
#include "support/scratch_directory.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Runs the built program, whose path the build supplies as PEMI2_PI_TOOL, and returns its exit
// status with its two output streams kept apart. The tests pass relative file names, so the
// program has to run in the test's own working directory.
tool_run::Output pemi2_pi(const std::vector<std::string>& args) {
  return tool_run::run(PEMI2_PI_TOOL, args);
}

std::string sample(const std::string& name) { return std::string(PEMI2_PI_SAMPLES) + "/" + name; }

// Gives an empty vector when the file cannot be opened.
Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is closed before the tool is started on it.
void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// An 8-bit RGB PNG, row by row.
void write_rgb_png(const std::string& path, unsigned width, unsigned height, const Bytes& rgb) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // A fatal assertion returns from the function, which is why this helper has to return void.
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler given, libpng reports an error by jumping back to this point with a
  // non-zero value. The writing is then skipped, and both paths meet at the clean-up below.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Three bytes a pixel; the product is computed in std::size_t so that it cannot wrap at the
    // width of unsigned.
    for (unsigned y = 0; y < height; ++y) png_write_row(png, &rgb[std::size_t{y} * width * 3]);
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// A 16-colour picture with a palette of 4-bit values.
pemi2_pi::IndexedImage small_picture() {
  // The odd width makes rows that do not end on a whole byte at two pixels each, so a lost last
  // pixel would show up in the round trip.
  pemi2_pi::IndexedImage image;
  image.width = 37;
  image.height = 23;
  for (unsigned i = 0; i < image.width * image.height; ++i)
    image.indices.push_back(static_cast<std::uint8_t>((i / 5 + i % 3) % 16));
  // The sixteen colours are all different: byte 1 is 0x50, byte 3 is 0xF0, and the pattern of the
  // first bytes repeats only after sixteen colours.
  for (unsigned i = 0; i < 48; ++i)
    image.palette.push_back(static_cast<std::uint8_t>((i * 5 % 16) << 4));
  return image;
}

// Gives each test its own small set of good and bad input files. Tests refer to them by bare name
// and take the sample images by full path through sample().
class Pemi2PiTool : public testing::Test {
 protected:
  void SetUp() override {
    pemi2_pi::write_palette_png("picture.png", small_picture());
    write_file("notes.txt", {'h', 'i', '\n'});
    Bytes cut = read_file(sample("pilib_16c_61x37_exttags.pi"));
    // Taking bytes off the end leaves the header whole, so the tool gets as far as the pixels
    // before it finds the file too short.
    cut.resize(cut.size() - 200);
    write_file("cut.pi", cut);
    Bytes many;  // 300 colours
    // The second byte keeps the colours apart once the first one wraps: 0 gives (0, 0, 7) and 256
    // gives (0, 1, 7).
    for (unsigned i = 0; i < 300; ++i)
      many.insert(many.end(), {std::uint8_t(i), std::uint8_t(i >> 8), 7});
    write_rgb_png("many.png", 300, 1, many);
  }
  ScratchDirectory scratch_;
};

// Exit status 2 stands for a wrong command line and 1 for a file that cannot be read, written or
// used. The message only has to occur somewhere in the error output, so the text around it may
// change freely.
TEST_F(Pemi2PiTool, BadUsageAndBadFilesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string png = "picture.png", pi = sample("pilib_16c_3x11.pi");
  const Case cases[] = {
      {{}, 2, "no command given"},
      {{"frob"}, 2, "unknown command \"frob\""},
      {{"info"}, 2, "no file given"},
      {{"info", pi, pi}, 2, "expected one file"},
      {{"info", "--all", pi}, 2, "unknown option --all"},
      {{"info", "missing.pi"}, 1, "cannot open missing.pi"},
      {{"info", png}, 1, "picture.png: not a Pi image"},
      {{"info", "cut.pi"}, 1, "cut.pi: pixel data truncated"},
      {{"decode", pi}, 2, "expected 2 files, got 1"},
      {{"decode", pi, "--fast", "out.png"}, 2, "unknown option --fast"},
      {{"decode", "cut.pi", "out.png"}, 1, "cut.pi: truncated"},
      {{"decode", pi, "no/such/dir/out.png"},
       1,
       "cannot write no/such/dir/out.png: No such file or directory"},
      {{"encode", png}, 2, "expected 2 files, got 1"},
      {{"encode", png, "out.pi", "--comment=5 \xE2\x82\xAC"},
       2,
       "\"\xE2\x82\xAC\" (U+20AC, byte 2)"},
      {{"encode", png, "out.pi", "--comment=a\x1A"}, 2, "U+001A ends a Pi comment"},
      {{"encode", png, "out.pi", "--comment=\xFF"}, 2, "not UTF-8 at byte 0"},
      {{"encode", png, "out.pi", "--aspect=300:1"}, 2, "\"300\" is not a number from 0 to 255"},
      {{"encode", png, "out.pi", "--aspect=2"}, 2, "expected N:M"},
      {{"encode", png, "out.pi", "--saver=TOOLONG"}, 2, "1 to 4 characters"},
      {{"encode", png, "out.pi", "--palette"}, 2, "unknown option --palette"},
      {{"encode", "notes.txt", "out.pi"}, 1, "notes.txt is not a PNG file"},
      {{"encode", "many.png", "out.pi"}, 1, "more than 256 colours"},
      {{"encode", "missing.png", "out.pi"}, 1, "cannot open missing.png"},
      {{"encode", png, "no/such/dir/out.pi"}, 1, "cannot write no/such/dir/out.pi"},
      // What the user gave comes back with its controls and broken UTF-8 as escapes.
      {{"fr\x1b]0;x\x07\xc2\x9bz\x9b"}, 2, "unknown command \"fr\\x1B]0;x\\x07\\u009Bz\\x9B\""},
      {{"info", "\x1b[2J\xc2\x85.pi"}, 1, "cannot open \\x1B[2J\\u0085.pi"},
      {{"info", "--\x9b\x1b", pi}, 2, "unknown option --\\x9B\\x1B"},
      {{"encode", png, "out.pi", "--comment=\xc2\x85"}, 2, "\"\\u0085\" (U+0085, byte 0)"},
      {{"encode", png, "out.pi", "--aspect=\x1b[6n:1"}, 2, "\"\\x1B[6n\" is not a number"},
  };
  for (const Case& c : cases) {
    // Names the arguments in a failure, since the cases share the same checks.
    SCOPED_TRACE(testing::PrintToString(c.args));
    const tool_run::Output r = pemi2_pi(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
      // An empty answer means no fault was found. The check covers the whole error output, not
      // just the expected message, so raw control bytes echoed elsewhere would fail too.
      EXPECT_EQ(fuzz_check::terminal_fault(line), "") << line;
    }
    // A failed command must leave no output file behind. This also keeps the cases independent, as
    // they share the same output names.
    EXPECT_FALSE(fs::exists("out.pi") || fs::exists("out.png"));
  }
}

TEST_F(Pemi2PiTool, EveryCommandHasHelpAndTheToolAVersion) {
  for (const std::string command : {"", "info", "decode", "encode"}) {
    SCOPED_TRACE(command);
    const tool_run::Output r =
        pemi2_pi(command.empty() ? std::vector<std::string>{"--help"}
                                 : std::vector<std::string>{command, "--help"});
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can match only at the very start, so the help must begin
    // with its usage line.
    EXPECT_EQ(r.out.rfind("usage: pemi2-pi " + (command.empty() ? "COMMAND" : command), 0), 0u)
        << r.out;
    EXPECT_EQ(r.err, "");
  }
  const tool_run::Output version = pemi2_pi({"--version"});
  EXPECT_EQ(version.status, 0);
  // The version is joined to the text at compile time, so PEMI2_VERSION must be a string literal.
  EXPECT_EQ(version.out, "pemi2-pi " PEMI2_VERSION "\n");
}

TEST_F(Pemi2PiTool, InfoShowsTheHeaderAndWhetherTheGameTakesTheFile) {
  struct Case {
    const char* file;
    std::vector<std::string> lines;
  };
  // The lines are beginnings of output lines, so a case may leave out the rest. For the 61-pixel
  // sample, seven groups of eight cover 56 pixels, which leaves the 5 that are reported as not
  // drawn.
  const Case cases[] = {
      {"mg_16c_33x17.pi",
       {"size       33 x 17", "aspect     1:1 (square pixels)", "saver      \"MG  \"",
        "comment    25 bytes \"User:tester \\r\\nMG test 16 \"",
        "game       refused: aspect 1:1; it takes 0:0 only"}},
      {"mg_256c_7x5.pi",
       {"planes     8 (256 colours)", "  255: ", "game       refused: 256 colours; it takes 16"}},
      {"mg_16c_320x200_defpal_aspect2-1.pi",
       {"palette    none (mode bit 7): the default", "    9: 00 00 FF",
        "aspect     2:1 (vertical : horizontal)"}},
      {"pilib_16c_61x37_exttags.pi",
       {"extension  20 bytes", "  record 01h: 00 64 00 32", "  record 04h: 00 00 00 10",
        "pixels     intact", "game       accepted",
        "  the last 5 pixels of each row are not drawn"}},
      {"pilib_16c_3x11.pi",
       {"comment    0 bytes \"\"", "dummy      0 bytes \"\"", "game       accepted"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const tool_run::Output r = pemi2_pi({"info", sample(c.file)});
    // A picture the game would refuse is still a good Pi file, so info succeeds and gives the
    // refusal as part of its report.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The leading newline ties each text to the start of a line, and means that the very first
    // line of output cannot match.
    for (const std::string& line : c.lines)
      EXPECT_NE(r.out.find("\n" + line), std::string::npos) << line << "\n" << r.out;
  }
}

TEST_F(Pemi2PiTool, EncodeKeepsPictureCommentAndHeaderThatInfoAndDecodeGiveBack) {
  // The tab, the backslash and the tilde test characters that are easily changed on the way to
  // Shift JIS or back. The two-letter saver has to come back padded to four characters.
  const tool_run::Output e = pemi2_pi({"encode", "picture.png", "out.pi",
                                       "--comment=ペミロク 2\tA\\~", "--saver=AB", "--aspect=0:0"});
  ASSERT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(e.out + e.err, "");
  pc98::PiHeader h;
  const Bytes file = read_file("out.pi");
  // Reads the header with the parser itself first, so an error in what encode stored is told apart
  // from one in how info prints it.
  ASSERT_EQ(pc98::parse_pi_header(file.data(), file.size(), h), pc98::PiError::kNone);
  // Four katakana of two bytes each and six single bytes make the 14 bytes that info reports.
  // There the tab and the backslash are printed as escapes, which the count does not include.
  const Bytes sjis = {0x83, 0x79, 0x83, 0x7E, 0x83, 0x8D, 0x83,
                      0x4E, ' ',  '2',  '\t', 'A',  '\\', '~'};
  EXPECT_EQ(h.comment, sjis);

  const tool_run::Output info = pemi2_pi({"info", "out.pi"});
  EXPECT_NE(info.out.find("\ncomment    14 bytes \"ペミロク 2\\tA\\\\~\"\n"), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("\nsaver      \"AB  \"\n"), std::string::npos);
  EXPECT_NE(info.out.find("\ngame       accepted\n"), std::string::npos);

  ASSERT_EQ(pemi2_pi({"decode", "out.pi", "back.png"}).status, 0);
  const pemi2_pi::IndexedImage back = pemi2_pi::read_png("back.png"), original = small_picture();
  EXPECT_EQ(back.width, original.width);
  EXPECT_EQ(back.height, original.height);
  EXPECT_EQ(back.indices, original.indices);
  EXPECT_EQ(back.palette, original.palette);
}

// Colours numbered as they first appear; up to 16 make a 16-colour file, more a 256-colour one.
TEST_F(Pemi2PiTool, EncodesAnRgbPictureByItsColours) {
  // Six pixels in three colours. Grey comes first and gets 0, red 1 and blue 2, so the two rows
  // become 0 1 0 and 2 1 0.
  const Bytes rgb = {9, 9, 9, 255, 0, 0, 9, 9, 9, 0, 0, 255, 255, 0, 0, 9, 9, 9};
  write_rgb_png("rgb.png", 3, 2, rgb);
  ASSERT_EQ(pemi2_pi({"encode", "rgb.png", "rgb.pi"}).status, 0);
  ASSERT_EQ(pemi2_pi({"decode", "rgb.pi", "rgb_back.png"}).status, 0);
  const pemi2_pi::IndexedImage back = pemi2_pi::read_png("rgb_back.png");
  EXPECT_EQ(back.indices, (Bytes{0, 1, 0, 2, 1, 0}));
  // The palette is filled up to 16 colours of three bytes; the fourth colour, which no pixel uses,
  // is black.
  ASSERT_EQ(back.palette.size(), 48u);
  EXPECT_EQ(Bytes(back.palette.begin(), back.palette.begin() + 12),
            (Bytes{9, 9, 9, 255, 0, 0, 0, 0, 255, 0, 0, 0}));

  Bytes wide;  // 17 colours
  // One colour more than four planes can hold. The red values run from 0 to 240 in steps of 15, so
  // none repeats.
  for (unsigned i = 0; i < 17; ++i) wide.insert(wide.end(), {std::uint8_t(i * 15), 0, 0});
  write_rgb_png("wide.png", 17, 1, wide);
  ASSERT_EQ(pemi2_pi({"encode", "wide.png", "wide.pi"}).status, 0);
  EXPECT_NE(pemi2_pi({"info", "wide.pi"}).out.find("\nplanes     8 (256 colours)\n"),
            std::string::npos);
}

// A 16-colour picture saved with a 256-entry palette makes a 16-colour file, which the game takes.
TEST_F(Pemi2PiTool, EncodesByTheIndicesUsedNotThePaletteLength) {
  pemi2_pi::IndexedImage image = small_picture();
  // Adds 240 entries that no pixel refers to; the first 16 stay as they were.
  image.palette.resize(3 * 256, 0x50);
  pemi2_pi::write_palette_png("long_palette.png", image);
  ASSERT_EQ(pemi2_pi({"encode", "long_palette.png", "out16.pi"}).status, 0);
  EXPECT_NE(pemi2_pi({"info", "out16.pi"}).out.find("\ngame       accepted\n"), std::string::npos);
  ASSERT_EQ(pemi2_pi({"decode", "out16.pi", "back.png"}).status, 0);
  // Only the 16 colours of the smaller format come back, without the added entries.
  EXPECT_EQ(pemi2_pi::read_png("back.png").palette, small_picture().palette);

  // A single pixel above 15 is enough to need eight planes, and then all 256 palette entries must
  // survive, used or not.
  image.indices[5] = 200;
  pemi2_pi::write_palette_png("long_palette.png", image);
  ASSERT_EQ(pemi2_pi({"encode", "long_palette.png", "out256.pi"}).status, 0);
  ASSERT_EQ(pemi2_pi({"decode", "out256.pi", "back.png"}).status, 0);
  EXPECT_EQ(pemi2_pi::read_png("back.png").indices, image.indices);
  EXPECT_EQ(pemi2_pi::read_png("back.png").palette, image.palette);
}

// Holds the decoder against reference pictures stored beside the samples. A new .pi sample
// therefore needs a .png of the same name, or this test fails.
TEST_F(Pemi2PiTool, DecodeGivesTheSamplesPngs) {
  for (const auto& entry : fs::directory_iterator(PEMI2_PI_SAMPLES)) {
    if (entry.path().extension() != ".pi") continue;
    SCOPED_TRACE(entry.path().filename());
    ASSERT_EQ(pemi2_pi({"decode", entry.path().string(), "out.png"}).status, 0);
    // A copy, because replace_extension changes the path it is called on.
    fs::path png = entry.path();
    const pemi2_pi::IndexedImage ours = pemi2_pi::read_png("out.png"),
                                 theirs =
                                     pemi2_pi::read_png(png.replace_extension(".png").string());
    // Comparing indices as well as colours catches a decoder that reorders the palette, even
    // though the picture would look the same.
    EXPECT_EQ(ours.indices, theirs.indices);
    EXPECT_EQ(ours.palette, theirs.palette);
    // Removed so that the next sample cannot be compared with this one's picture.
    fs::remove("out.png");
  }
}

}  // namespace
