// pemi2-pi decode and encode: Pi to an 8-bit palette PNG, and a PNG to Pi.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "commands.h"
#include "files/durable_file.h"
#include "pi/pi_decoder.h"
#include "pi_encoder.h"
#include "png_image.h"
#include "shift_jis_text.h"
#include "text/words.h"

namespace pemi2_pi {
namespace {

using host::tr;

// The arguments without options, checking that there are `count` of them.
Arguments files_of(const Arguments& args, std::size_t count) {
  // An option may stand anywhere among the files: "a.png --saver=AB b.pi" gives a.png and b.pi.
  // The options are skipped here without a check, so each command has to check them itself.
  Arguments files;
  for (const std::string& arg : args) {
    if (arg.rfind("--", 0) != 0) files.push_back(arg);
  }
  if (files.size() != count) {
    throw ToolError(kBadUsage, tr("expected %1 files, got %2",
                                  {std::to_string(count), std::to_string(files.size())}));
  }
  return files;
}

unsigned byte_value(const std::string& text, const std::string& option) {
  std::size_t used = 0;
  // 256 is out of range on purpose: when stoul throws, for no digits or for a number too large,
  // the value stays 256 and the test below refuses it.
  unsigned long value = 256;
  try {
    value = std::stoul(text, &used);
  } catch (const std::logic_error&) {
  }
  // stoul stops at the first character that is no digit and accepts a sign, so a good value alone
  // proves little: "12x" reads as 12 from 2 of its 3 characters, and "+5" as 5. Both are refused.
  if (text.empty() || used != text.size() || value > 255 || text[0] == '-' || text[0] == '+') {
    throw ToolError(kBadUsage, tr("%1: \"%2\" is not a number from 0 to 255", {option, text}));
  }
  return static_cast<unsigned>(value);
}

void parse_encode_option(const std::string& arg, PiFileOptions& o) {
  // Split at the first equals sign, so a value may hold more of them: "--comment=a=b" sets the
  // comment "a=b". An option given twice takes its last value.
  const std::size_t eq = arg.find('=');
  const std::string name = arg.substr(0, eq), value = eq == arg.npos ? "" : arg.substr(eq + 1);
  if (eq == arg.npos) throw ToolError(kBadUsage, tr("unknown option %1", {arg}));
  if (name == "--comment") {
    try {
      o.comment = utf8_to_shift_jis(value);
    } catch (const std::runtime_error& e) {
      // Text that cannot be converted counts as bad usage, not as a bad file, so the exit status
      // is 2 and the usage line follows.
      throw ToolError(kBadUsage, "--comment: " + std::string(e.what()));
    }
    // Searched after the conversion, in the bytes to be stored. The second byte of a Shift-JIS
    // pair is 40h or more, so a 1Ah found here is the control character itself.
    if (std::find(o.comment.begin(), o.comment.end(), 0x1A) != o.comment.end()) {
      throw ToolError(kBadUsage, tr("--comment: U+001A ends a Pi comment, so it cannot be in one"));
    }
  } else if (name == "--aspect") {
    // "4:5" gives 4 and 5. With "1:2:3" the second part is "2:3", and with "4:" it is empty;
    // byte_value refuses both.
    const std::size_t colon = value.find(':');
    if (colon == value.npos)
      throw ToolError(kBadUsage, tr("--aspect: expected N:M, got %1", {value}));
    o.aspect_n = static_cast<std::uint8_t>(byte_value(value.substr(0, colon), name));
    o.aspect_m = static_cast<std::uint8_t>(byte_value(value.substr(colon + 1), name));
  } else if (name == "--saver") {
    if (value.empty() || value.size() > 4) {
      throw ToolError(kBadUsage, tr("--saver: expected 1 to 4 characters, got \"%1\"", {value}));
    }
    for (char c : value) {
      // Bytes of 80h and up are negative where char is signed and above 7Eh where it is not, so
      // one of the two tests catches them either way.
      if (c < 0x20 || c > 0x7E) throw ToolError(kBadUsage, tr("--saver: only printable ASCII"));
    }
    // Filled with spaces first, so that "AB" is stored as "AB" and two spaces, with nothing left
    // of an earlier --saver.
    o.saver = {' ', ' ', ' ', ' '};
    std::copy(value.begin(), value.end(), o.saver.begin());
  } else {
    throw ToolError(kBadUsage, tr("unknown option %1", {name}));
  }
}

// Through a temporary file beside it and a rename, as the game saves its files: whatever
// fails, the file that was there stays as it was.
void write_whole_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Cleared so that a failure without a system error is not reported with a stale errno; zero
  // afterwards selects the other message.
  errno = 0;
  if (!files::replace_file(path, bytes.data(), bytes.size())) {
    throw ToolError(kBadFile,
                    tr("cannot write %1: %2",
                       {path, errno ? std::strerror(errno) : tr("it is no file to replace")}));
  }
}

}  // namespace

int run_decode(const Arguments& args) {
  // decode has no options, and files_of would drop one silently, so they are refused before it is
  // called.
  for (const std::string& arg : args) {
    if (arg.rfind("--", 0) == 0) throw ToolError(kBadUsage, tr("unknown option %1", {arg}));
  }
  const Arguments files = files_of(args, 2);
  const std::vector<std::uint8_t> file = read_whole_file(files[0]);
  pc98::PiHeader h;
  IndexedImage image;
  const pc98::PiError e = pc98::decode_pi(file.data(), file.size(), h, image.indices);
  if (e != pc98::PiError::kNone)
    throw ToolError(kBadFile, files[0] + ": " + pc98::pi_error_name(e));
  image.width = h.width;
  image.height = h.height;
  image.palette = h.palette;
  std::vector<std::uint8_t> png;
  try {
    // The PNG is built whole in memory before the output is touched, so a failure here leaves an
    // existing file alone.
    png = palette_png(image);
  } catch (const std::runtime_error& error) {
    throw ToolError(kBadFile, files[1] + ": " + error.what());
  }
  write_whole_file(files[1], png);
  return 0;
}

int run_encode(const Arguments& args) {
  PiFileOptions options;
  for (const std::string& arg : args) {
    if (arg.rfind("--", 0) == 0) parse_encode_option(arg, options);
  }
  const Arguments files = files_of(args, 2);
  PiPicture picture;
  try {
    IndexedImage image = read_png(files[0]);
    picture.width = image.width;
    picture.height = image.height;
    // By the indices used, so a 16-colour picture saved with a longer palette stays one.
    const std::uint8_t top = *std::max_element(image.indices.begin(), image.indices.end());
    // One pixel decides: a highest index of 15 gives 4 planes, 16 gives 8.
    picture.planes = top < 16 ? 4 : 8;
    picture.indices = std::move(image.indices);
    picture.palette = std::move(image.palette);
    // Three bytes a colour: 3 << 4 is 48 for 16 colours, 3 << 8 is 768 for 256. The resize also
    // cuts a longer palette down to that length.
    picture.palette.resize(std::size_t{3} << picture.planes);  // entries no pixel uses: black
  } catch (const std::runtime_error& error) {
    throw ToolError(kBadFile, error.what());
  }
  std::vector<std::uint8_t> pi;
  try {
    pi = encode_pi_file(picture, options);
  } catch (const std::invalid_argument& error) {
    throw ToolError(kBadFile, files[0] + ": " + error.what());
  }
  write_whole_file(files[1], pi);
  return 0;
}

}  // namespace pemi2_pi
