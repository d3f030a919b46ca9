// pemi2-pi: Pi images (the PC-98 picture format) inspected, decoded to PNG, encoded from PNG.
// Exit status 0 on success, 1 for a file that cannot be used or any other failure, 2 for bad
// usage, 3 when standard output cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

#include "commands.h"
#include "files/broken_pipe.h"
#include "pi/pi_decoder.h"
#include "text/language_choice.h"
#include "text/terminal_text.h"
#include "text/words.h"

namespace pemi2_pi {
namespace {

using host::tr;

// Texts in the player's language: called once the language is chosen, not at start-up.
const char* usage() {
  return tr(
      "usage: pemi2-pi COMMAND ARGUMENTS\n"
      "\n"
      "  info FILE.pi                 the header, and whether the game's loader takes the file\n"
      "  decode FILE.pi OUT.png       the colour indices as an 8-bit palette PNG\n"
      "  encode IN.png OUT.pi [--comment=TEXT] [--aspect=N:M] [--saver=CODE]\n"
      "                               a Pi file from a PNG of at most 16 or 256 colours\n"
      "\n"
      "pemi2-pi COMMAND --help tells more about a command; pemi2-pi --version the version.\n");
}

// The help is a function, not a text, because this table is set up before main chooses the
// language. Its text must begin with the usage line and a line break, translations included:
// run_tool prints just that first line after bad usage.
struct Command {
  const char* name;
  int (*run)(const Arguments&);
  const char* (*help)();
};

// A new command needs a row here and its lines in usage(), which is not built from this table.
const Command kCommands[] = {
    {"info", run_info,
     [] {
       return tr(
           "usage: pemi2-pi info FILE.pi\n"
           "Prints the header: size, planes, palette (or none), aspect, mode, saver code, "
           "extension\n"
           "records, the comment and the dummy area as UTF-8 from Shift-JIS (control characters "
           "as\n"
           "\\r, \\n, \\xNN), where the pixel data starts, and whether the game's splash loader\n"
           "accepts the file (16 colours, aspect 0:0, pixel data intact) and if not, why.\n");
     }},
    {"decode", run_decode,
     [] {
       return tr(
           "usage: pemi2-pi decode FILE.pi OUT.png\n"
           "Writes the colour indices as an 8-bit palette PNG with the file's palette, or the "
           "default\n"
           "palette when the file stores none.\n");
     }},
    {"encode", run_encode,
     [] {
       return tr(
           "usage: pemi2-pi encode IN.png OUT.pi [--comment=TEXT] [--aspect=N:M] [--saver=CODE]\n"
           "Encodes an indexed PNG (its indices and palette as they are) or any other PNG (one "
           "index\n"
           "per distinct colour, in order of first appearance; alpha is ignored). Indices below "
           "16\n"
           "give a 16-colour file (palette entries past 16 are unused and dropped), others a\n"
           "256-colour one; the palette is always stored, its bytes as they are.\n"
           "  --comment=TEXT  UTF-8 text, stored as Shift-JIS (default: none)\n"
           "  --aspect=N:M    pixel shape, vertical N to horizontal M, 0 to 255 (default 0:0, "
           "square;\n"
           "                  the game's loader takes 0:0 only)\n"
           "  --saver=CODE    up to 4 ASCII characters naming the saver, padded with spaces\n"
           "                  (default: four spaces)\n");
     }},
};

}  // namespace

std::vector<std::uint8_t> read_whole_file(const std::string& path) {
  // Made in advance because two places throw it: the size check and the reading loop. The shift by
  // 20 turns bytes into MiB.
  const ToolError too_large(kBadFile, tr("%1 is larger than any Pi file (%2 MiB)",
                                         {path, std::to_string(pc98::kPiMaxFileBytes >> 20)}));
  std::error_code no_size;
  // Spares reading a regular file that is already too large. A path that does not exist is not a
  // regular file, so it passes on to the open below, which reports it.
  if (std::filesystem::is_regular_file(path, no_size) &&
      std::filesystem::file_size(path, no_size) > pc98::kPiMaxFileBytes) {
    throw too_large;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError(kBadFile, tr("cannot open %1: %2", {path, std::strerror(errno)}));
  // Read in pieces up to the limit, whatever the file is (a device, a pipe, a growing file).
  std::vector<std::uint8_t> bytes;
  char chunk[1 << 16];
  // The last piece is usually short, which makes read() fail although bytes arrived; gcount()
  // keeps them. A file of 100000 bytes comes as 65536, then 34464, then nothing, which ends the
  // loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    const auto got = static_cast<std::size_t>(in.gcount());
    // Tested before the piece is added, so the buffer never holds more than the limit; a file of
    // exactly that size is accepted.
    if (bytes.size() + got > pc98::kPiMaxFileBytes) throw too_large;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  // The end of the file sets eof and fail but not bad, so this catches real read errors only. An
  // empty file gives an empty vector.
  if (in.bad()) throw ToolError(kBadFile, tr("cannot read %1", {path}));
  return bytes;
}

}  // namespace pemi2_pi

namespace {

int run_tool(int argc, char** argv) {
  using namespace pemi2_pi;
  // Without a command the range starts and ends at argv + 1 and is empty; argv + 2 would lie
  // beyond its end.
  const Arguments args(argv + (argc > 1 ? 2 : 1), argv + argc);
  const std::string name = argc > 1 ? argv[1] : "";
  if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(usage(), stdout);
    return 0;
  }
  if (name == "--version") {
    std::printf("pemi2-pi %s\n", PEMI2_VERSION);
    return 0;
  }
  for (const Command& command : kCommands) {
    if (name != command.name) continue;
    // Help wins over the other arguments, right or wrong, and the command is not run: "decode
    // --help" needs no files.
    for (const std::string& arg : args) {
      if (arg == "--help" || arg == "-h") {
        std::fputs(command.help(), stdout);
        return 0;
      }
    }
    // Only ToolError is handled here, with the command's name and its own status. Other exceptions
    // pass to main, which ends with status 1.
    try {
      return command.run(args);
    } catch (const ToolError& e) {
      // The message can hold a path or an option as it was typed, so it goes through terminal_safe
      // before it is printed.
      std::fprintf(stderr, "pemi2-pi %s: %s\n", command.name,
                   host::terminal_safe(e.what()).c_str());
      if (e.status == kBadUsage) {  // the usage line alone
        const char* help = command.help();
        // strcspn gives the length up to the first line break, and the 1 added takes the break in
        // too.
        std::fwrite(help, 1, std::strcspn(help, "\n") + 1, stderr);
      }
      return e.status;
    }
  }
  if (name.empty()) {
    std::fprintf(stderr, "pemi2-pi: %s\n", tr("no command given"));
  } else {
    std::fprintf(stderr, "pemi2-pi: %s\n",
                 tr("unknown command \"%1\"", {host::terminal_safe(name)}).c_str());
  }
  // Asked for, the usage goes to standard output with status 0; after a mistake it goes to
  // standard error with status 2.
  std::fputs(usage(), stderr);
  return kBadUsage;
}

}  // namespace

// Whatever a command did not foresee ends the program with one line, never an abort.
int main(int argc, char** argv) {
  files::keep_running_on_broken_pipe();
  // The system's language: the tool keeps no settings of its own.
  host::use_language(host::choose_language(host::language_facts_here("")));
  try {
    const int status = run_tool(argc, argv);
    // Output is buffered, so a full disk may show only at this flush, while ferror remembers a
    // write that failed earlier. Either one replaces the command's own status: a refused file that
    // would give 1 ends with 3.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "pemi2-pi: %s\n",
                   host::tr("cannot write standard output: %1", {std::strerror(errno)}).c_str());
      return pemi2_pi::kOutputFailed;
    }
    return status;
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so its handler has to stand before the general one to
    // be reached.
    std::fprintf(stderr, "pemi2-pi: %s\n", host::tr("out of memory"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pemi2-pi: %s\n", host::terminal_safe(e.what()).c_str());
  } catch (...) {
    std::fprintf(stderr, "pemi2-pi: %s\n", host::tr("unexpected failure"));
  }
  // Only the handlers lead here, as both ways through the try block return.
  return pemi2_pi::kBadFile;
}
