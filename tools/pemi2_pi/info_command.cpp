// pemi2-pi info: the header in words, and the game's loader's verdict on the file.
#include <cstdio>
#include <string>

#include "commands.h"
#include "pi/pi_decoder.h"
#include "shift_jis_text.h"
#include "text/words.h"

namespace pemi2_pi {
namespace {

// Two digits a byte with single spaces between: 0Dh, 0Ah gives "0D 0A". No bytes give an empty
// string.
std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::string s;
  for (std::uint8_t b : bytes) {
    // Two digits, the space and the closing null fill the four characters exactly.
    char text[4];
    std::snprintf(text, sizeof text, "%02X ", b);
    s += text;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

// Needs a header that parse_pi_header has accepted: the palette loop reads three bytes for each of
// colours() entries.
void print_header(const pc98::PiHeader& h) {
  std::printf("size       %u x %u\n", h.width, h.height);
  std::printf("planes     %u (%u colours)\n", h.planes, h.colours());
  // A zero on either side counts as square, and so do equal numbers: 0:0, 0:5 and 3:3 are square,
  // 4:5 is not.
  const bool square = h.aspect_n == 0 || h.aspect_m == 0 || h.aspect_n == h.aspect_m;
  std::printf("aspect     %u:%u (%s)\n", h.aspect_n, h.aspect_m,
              square ? "square pixels" : "vertical : horizontal");
  std::printf("mode       %02Xh\n", h.mode);
  const std::vector<std::uint8_t> saver(h.machine.begin(), h.machine.end());
  std::printf("saver      \"%s\"\n", shift_jis_to_visible_utf8(saver).c_str());
  // The count is of the stored Shift-JIS bytes, so it can differ from the length of the text
  // shown, where control characters are spelt out.
  std::printf("comment    %zu bytes \"%s\"\n", h.comment.size(),
              shift_jis_to_visible_utf8(h.comment).c_str());
  std::printf("dummy      %zu bytes \"%s\"\n", h.dummy.size(),
              shift_jis_to_visible_utf8(h.dummy).c_str());
  std::printf("extension  %zu bytes\n", h.extension.size());
  for (const pc98::PiExtRecord& rec : h.ext_records) {
    const std::vector<std::uint8_t> id(rec.id.begin(), rec.id.end());
    std::string name;
    // A short record is named by its first id byte alone, as 41h, and the others by their whole id
    // in quotes, so the two kinds cannot be confused in the output.
    if (rec.is_short) {
      name = hex({rec.id[0]});
      name += 'h';
    } else {
      name = '"';
      name += shift_jis_to_visible_utf8(id);
      name += '"';
    }
    std::printf("  record %s: %s\n", name.c_str(), hex(rec.data).c_str());
  }
  // An offset equal to the extension's size means that the records fill it. With 20 bytes and an
  // offset of 12, the last 8 are untagged.
  if (h.ext_untagged_offset < h.extension.size()) {
    std::printf("  untagged machine data from byte %zu\n", h.ext_untagged_offset);
  }
  std::printf("palette    %s\n", h.has_palette ? "stored" : "none (mode bit 7): the default");
  for (unsigned i = 0; i < h.colours(); ++i) {
    // Colour 5 is at bytes 15, 16 and 17. The list is printed for a default palette too.
    std::printf("  %3u: %02X %02X %02X\n", i, h.palette[3 * i], h.palette[3 * i + 1],
                h.palette[3 * i + 2]);
  }
  std::printf("data       from byte %zu\n", h.data_offset);
}

// Why the game's loader refuses a file whose header reads.
std::string refusal(const pc98::PiHeader& h, pc98::PiError pixels) {
  // Only the first reason found is told: a 256-colour file with aspect 4:5 is refused for its
  // colours.
  if (h.planes != 4) return std::to_string(h.colours()) + " colours; it takes 16";
  // Stricter than the "square pixels" of print_header: 1:1 is called square there and still
  // refused here.
  if (h.aspect_n != 0 || h.aspect_m != 0) {
    return "aspect " + std::to_string(h.aspect_n) + ":" + std::to_string(h.aspect_m) +
           "; it takes 0:0 only";
  }
  if (pixels != pc98::PiError::kNone)
    return std::string("pixel data: ") + pc98::pi_error_name(pixels);
  // Left for a header that pi_game_takes turns down on grounds the tests above do not cover.
  return "it cannot read it";
}

void print_verdict(const pc98::PiHeader& h, pc98::PiError pixels) {
  if (!pc98::pi_game_takes(h) || pixels != pc98::PiError::kNone) {
    std::printf("game       refused: %s\n", refusal(h, pixels).c_str());
    return;
  }
  std::printf("game       accepted\n");
  // The splash draws 8 pixels at a time from the top-left corner of the 640 x 400 page.
  if (h.width % 8 != 0) {
    // A width of 100 leaves 100 % 8 = 4 pixels over, so 96 of each row are drawn.
    std::printf("  the last %u pixels of each row are not drawn (whole groups of 8 only)\n",
                h.width % 8);
  }
  if (h.width > 640 || h.height > 400) std::printf("  only the top-left 640 x 400 shows\n");
}

}  // namespace

int run_info(const Arguments& args) {
  for (const std::string& arg : args) {
    if (arg.rfind("--", 0) == 0) throw ToolError(kBadUsage, host::tr("unknown option %1", {arg}));
  }
  if (args.size() != 1)
    throw ToolError(kBadUsage,
                    args.empty() ? host::tr("no file given") : host::tr("expected one file"));
  const std::string& path = args[0];
  const std::vector<std::uint8_t> file = read_whole_file(path);
  // The header is parsed and printed before the pixels are decoded, so a file with damaged pixel
  // data still shows what its header says.
  pc98::PiHeader h;
  const pc98::PiError header_error = pc98::parse_pi_header(file.data(), file.size(), h);
  if (header_error != pc98::PiError::kNone) {
    throw ToolError(kBadFile, path + ": " + pc98::pi_error_name(header_error));
  }
  std::printf("file       %s (%zu bytes)\n", path.c_str(), file.size());
  print_header(h);
  pc98::PiHeader decoded;
  std::vector<std::uint8_t> indices;
  // Decoded only for the verdict: the indices are dropped, and the second header keeps the call
  // from writing to the one already printed.
  const pc98::PiError pixels = pc98::decode_pi(file.data(), file.size(), decoded, indices);
  std::printf("pixels     %s\n",
              pixels == pc98::PiError::kNone ? "intact" : pc98::pi_error_name(pixels));
  print_verdict(h, pixels);
  // Thrown after the whole report is printed, to give exit status 1. An intact file that the game
  // refuses still ends with 0.
  if (pixels != pc98::PiError::kNone) {
    throw ToolError(kBadFile, host::tr("%1: pixel data %2", {path, pc98::pi_error_name(pixels)}));
  }
  return 0;
}

}  // namespace pemi2_pi
