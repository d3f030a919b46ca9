// Runs the pemi2 program headless, as a user or another tool would, and reads back what it
// left: exit status, standard output and error, the frame log, files in its directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace headless {

// The game's title line as the terminal shows it, in UTF-8: its two gaps are ideographic
// spaces.
inline const std::string kTitleLine =
    "\xEF\xBC\xB0\xEF\xBC\xA5\xEF\xBC\xAD\xEF\xBC\xA9\xEF\xBC\xB2\xEF\xBC\xAF\xEF\xBC\xAB\xEF\xBC"
    "\xB5"
    "\xE3\x80\x80\xEF\xBC\x92\xE3\x80\x80-\xEF\xBC\xB3ink or \xEF\xBC\xB3wim-";

// One line of the frame log, with the text rows as they stand at that vblank (carried over
// from the last line that had them).
struct Frame {
  long long v = -1;
  bool gfx = false;
  int page = -1;
  std::string crc;
  std::string palette;
  bool text_changed = false;
  std::vector<std::string> text;
};

struct Ending {
  std::string why;  // "exit", "until", "idle"
  int status = 0;
  long long v = -1;
};

struct Result {
  int exit_status = -1;
  std::string out, err;
  std::string log_text;
  std::vector<Frame> frames;
  Ending ending;
  std::vector<long> resident;  // the program's resident memory in bytes, every 10 ms
  bool timed_out = false;      // killed at RunOptions::timeout_seconds
  // The text screen as the host left it on its standard output, 25 rows.
  std::vector<std::string> final_text() const;
  // The first frame at or after `from` whose text has a row containing `needle`; -1 if none.
  long long first_with_text(const std::string& needle, long long from = 0) const;
  const Frame& at(long long v) const;
};

struct RunOptions {
  bool remove_working_directory = false;  // the directory is gone by the time the game starts
  bool unprivileged = false;              // as root, run as nobody so permissions apply
  std::vector<std::string> environment;   // NAME=VALUE, added to the program's environment
  bool sample_memory = false;             // fill Result::resident while it runs
  std::vector<std::string> wrapper;       // a command that runs the program, e.g. a tracer
  bool window = false;                    // without --headless: the program opens its window
  std::vector<std::string> unset;         // names taken out of the program's environment
  double timeout_seconds = 0;             // if above 0, the program is killed after so long
  // Let the program choose its folder, as when started from a menu: HOME is the sandbox's
  // "home" and XDG_DATA_HOME unset unless `environment` says otherwise. Without it the game
  // plays in the sandbox's directory (--data-dir=.).
  bool own_folder = false;
};

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  const std::filesystem::path& dir() const { return game_dir_; }
  // A path beside the game's directory, inside the sandbox.
  std::filesystem::path beside(const std::string& name) const { return root_ / name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;
  // Runs pemi2 in the sandbox with these arguments (the frame log is added by the sandbox).
  Result run(const std::vector<std::string>& args, const RunOptions& options = {}) const;

 private:
  std::filesystem::path root_, game_dir_, out_dir_;
};

std::vector<Frame> parse_frame_log(const std::string& text, Ending& ending);

// In a child about to run the program: the English locale, whatever the test's own, so that
// the program's words are those the tests expect unless a test sets a locale after this.
void speak_english_unless_told();

// A whole file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace headless
