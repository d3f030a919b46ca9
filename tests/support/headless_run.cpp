/*
 * Runs the program in a throwaway directory and turns what it leaves behind into a Result.
 * Sandbox::run builds the command line, forks, prepares the child's directory, environment and
 * user, and waits for it, with a time limit or memory samples if asked. It then reads the output
 * files and has the frame log parsed into frames and an ending, which the Result methods search.
 * The small JSON readers handle just the one-object-per-line form of that log.
 */
#include "support/headless_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/soak.h"

namespace headless {
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives empty text, so a run that wrote no frame log yields no
// frames.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads a JSON string starting at the quote at `pos`; leaves `pos` after the closing quote.
std::string read_string(const std::string& s, std::size_t& pos) {
  std::string out;
  for (++pos; pos < s.size() && s[pos] != '"'; ++pos) {
    if (s[pos] != '\\') {
      out += s[pos];
      continue;
    }
    const char e = s[++pos];
    if (e == 'u') {
      out += static_cast<char>(std::stoi(s.substr(pos + 1, 4), nullptr, 16));
      pos += 4;
    } else {
      out += e;
    }
  }
  ++pos;
  return out;
}

// Strings come back unescaped, other values as their raw text up to the next comma or brace: from
// {"v":120,"gfx":true} the name v gives 120. A missing name gives an empty string.
std::string field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const auto at = line.find(key);
  if (at == std::string::npos) return {};
  std::size_t pos = at + key.size();
  if (line[pos] == '"') return read_string(line, pos);
  const auto end = line.find_first_of(",}", pos);
  return line.substr(pos, end - pos);
}

}  // namespace

std::string read_file(const fs::path& path) { return slurp(path); }

std::vector<Frame> parse_frame_log(const std::string& text, Ending& ending) {
  std::vector<Frame> frames;
  // Kept across lines, because a line carries the text only when it has changed; each frame still
  // gets a full copy of the 25 rows.
  std::vector<std::string> rows(25);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("{\"end\":", 0) == 0) {
      ending.why = field(line, "end");
      ending.v = std::stoll(field(line, "v"));
      const std::string status = field(line, "status");
      ending.status = status.empty() ? 0 : std::stoi(status);
      continue;
    }
    Frame frame;
    frame.v = std::stoll(field(line, "v"));
    frame.gfx = field(line, "gfx") == "true";
    frame.page = std::stoi(field(line, "page"));
    frame.crc = field(line, "crc");
    frame.palette = field(line, "palette");
    const auto text_at = line.find("\"text\":[");
    if (text_at != std::string::npos) {
      frame.text_changed = true;
      // Eight is the length of the key with its colon and bracket, so this lands on the opening
      // quote of the first row.
      std::size_t pos = text_at + 8;
      for (auto& row : rows) {
        row = read_string(line, pos);
        ++pos;  // the comma or the closing bracket
      }
    }
    frame.text = rows;
    frames.push_back(std::move(frame));
  }
  return frames;
}

// The needle must lie within one row. A frame at exactly `from` counts, and -1 means that no frame
// matched.
long long Result::first_with_text(const std::string& needle, long long from) const {
  for (const Frame& frame : frames) {
    if (frame.v < from) continue;
    for (const std::string& row : frame.text) {
      if (row.find(needle) != std::string::npos) return frame.v;
    }
  }
  return -1;
}

std::vector<std::string> Result::final_text() const {
  std::vector<std::string> rows;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  // Callers can index all 25 rows: short output is padded with empty rows and longer output is
  // cut.
  rows.resize(25);
  return rows;
}

const Frame& Result::at(long long v) const {
  for (const Frame& frame : frames) {
    if (frame.v == v) return frame;
  }
  throw std::out_of_range("no frame log line for vblank " + std::to_string(v));
}

Sandbox::Sandbox() {
  char pattern[] = "/tmp/pemi2-run-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  game_dir_ = root_ / "game";
  out_dir_ = root_ / "out";
  fs::create_directory(game_dir_);
  fs::create_directory(out_dir_);
  // Reachable and writable for an unprivileged run.
  fs::permissions(root_, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  // The child creates the frame log here itself, possibly after giving up root, and
  // create_directory alone would leave the mode subject to the umask.
  fs::permissions(out_dir_, fs::perms::all);
}

Sandbox::~Sandbox() {
  std::error_code ignored;
  // A test may have taken write permission away, which would keep the directory's contents from
  // being removed. Errors are ignored so that the destructor does not throw.
  fs::permissions(game_dir_, fs::perms::owner_all, ignored);
  fs::remove_all(root_, ignored);
}

void Sandbox::write(const std::string& name, const std::string& content) const {
  std::ofstream(game_dir_ / name, std::ios::binary) << content;
}

std::string Sandbox::read(const std::string& name) const { return slurp(game_dir_ / name); }

void speak_english_unless_told() {
  // These three outrank LANG for messages, so setting LANG alone would not be enough.
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
  setenv("LANG", "C.UTF-8", 1);
}

Result Sandbox::run(const std::vector<std::string>& args, const RunOptions& options) const {
  fs::path binary = PEMI2_BINARY;
  if (options.unprivileged) {  // a copy that nobody can reach, wherever the build lives
    const fs::path copy = root_ / "pemi2";
    fs::copy_file(binary, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    binary = copy;
  }
  const fs::path log = out_dir_ / "frames.jsonl", out = out_dir_ / "stdout",
                 err = out_dir_ / "stderr";
  // Without this, a run that ended before opening its log would be given the frames of the
  // previous run in this sandbox.
  fs::remove(log);
  std::vector<std::string> argv_text = options.wrapper;
  argv_text.push_back(binary.string());
  if (!options.window) argv_text.push_back("--headless");
  argv_text.push_back("--frame-log=" + log.string());
  if (!options.own_folder) argv_text.push_back("--data-dir=.");
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // The pointers refer to the strings in argv_text, which must not change from here until execv.
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (chdir(game_dir_.c_str()) != 0) _exit(126);
    // rmdir takes only an empty directory; if it fails, the child exits with 126 before the
    // program starts. The parent creates the directory again after the run.
    if (options.remove_working_directory && rmdir(game_dir_.c_str()) != 0) _exit(126);
    if (options.own_folder) {
      setenv("HOME", (root_ / "home").c_str(), 1);
      unsetenv("XDG_DATA_HOME");
      unsetenv("XDG_CONFIG_HOME");
    }
    speak_english_unless_told();
    // Applied after the defaults, so a test can choose another language or home; the names to
    // unset come last and win over both.
    for (const std::string& variable : options.environment) {
      const auto equals = variable.find('=');
      setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }
    for (const std::string& name : options.unset) unsetenv(name.c_str());
    if (options.unprivileged && geteuid() == 0) {
      constexpr gid_t kNobody = 65534;
      // The order matters: once setuid has given up root, the groups could no longer be changed.
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out_fd);
  close(err_fd);
  Result result;
  int status = 0;
  // With neither option a plain blocking wait is enough. A timeout of 0 means no limit, so the
  // loop tests for it before looking at the deadline.
  if (options.sample_memory || options.timeout_seconds > 0) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeout_seconds);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (options.timeout_seconds > 0 && std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        // Reaps the killed child and fills in status; an end by signal is then reported as exit
        // status -1.
        waitpid(pid, &status, 0);
        result.timed_out = true;
        break;
      }
      if (options.sample_memory) {
        if (const long bytes = resident_bytes(std::to_string(pid)); bytes > 0) {
          result.resident.push_back(bytes);
        }
      }
      usleep(1000);  // a run of a few tenths of a second still gives hundreds of samples
    }
  } else {
    waitpid(pid, &status, 0);
  }
  if (options.remove_working_directory) fs::create_directory(game_dir_);

  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = slurp(out);
  result.err = slurp(err);
  result.log_text = slurp(log);
  result.frames = parse_frame_log(result.log_text, result.ending);
  return result;
}

}  // namespace headless
