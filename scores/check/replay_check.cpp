/*
 * Plays a submitted replay again in a limited child process and turns the outcome into a verdict
 * with a reason. check_replay parses the text, then passes run_confined_check to
 * host::verify_replay as a callback. The callback fills a scratch folder, runs the checker there
 * and hands back the replay that the child wrote. A thread-local CheckContext, set just around
 * that call, carries the inputs in and the CPU time and server_fault flag out.
 * parse_submitted_replay stops after the parsing step and starts no child.
 */
#include "replay_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "check_protocol.h"
#include "files/durable_file.h"
#include "limited_child.h"
#include "replay/replay_verify.h"
#include "replay/scratch_folder.h"
#include "text/terminal_text.h"

namespace scores {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLargestPicture = 16u << 20;

// A folder of its own under the temporary folder for a check, which removes it however it ends.
std::string make_check_folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pemi2-check-XXXXXX";
  // mkdtemp fills in the X's within pattern itself, so pattern is then the new folder's path; an
  // empty string means that none was made.
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

// What the check run of the replay on this thread needs: verify_replay takes a plain function.
struct CheckContext {
  // Borrowed from check_replay's arguments, which outlive the context on its stack.
  const std::string* text;
  const CheckLimits* limits;
  const Checker* checker;
  double cpu_seconds = 0;
  bool server_fault = false;
};
// One pointer per thread lets checks run side by side. It is null outside check_replay's call to
// verify_replay, so run_confined_check must run on that same thread, within that call.
thread_local CheckContext* current_check = nullptr;

// A new file in the scratch folder: nothing there is kept, so no save's care is needed, and
// nothing shared between threads is touched.
bool write_file(const std::string& path, const std::string& bytes) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return false;
  std::size_t at = 0;
  // A write may take only part of the bytes, so the loop goes on from where it stopped.
  while (at < bytes.size()) {
    const ssize_t put = write(file, bytes.data() + at, bytes.size() - at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    at += static_cast<std::size_t>(put);
  }
  // close may change errno, and run_confined_check puts it in its failure message.
  const int error = errno;
  close(file);
  errno = error;
  return at == bytes.size();
}

// The replay the child's run made, read through no link: the child may have made the name
// one to any file of the server's.
bool read_what_the_child_made(const std::string& folder, std::string& made) {
  // O_NOFOLLOW guards only the last part of a path, so the scratch folder, the run folder and the
  // file are opened one by one, each relative to the one before.
  const int scratch = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int run =
      scratch < 0 ? -1
                  : openat(scratch, kRunFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // With O_NONBLOCK, opening a FIFO left under this name does not wait for a writer; the S_ISREG
  // test then turns it down.
  const int file =
      run < 0 ? -1 : openat(run, kCheckReplay, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  struct stat status {};
  // The size is bounded before made is resized, so the child cannot choose how much memory the
  // server takes.
  bool read = file >= 0 && fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
              static_cast<std::uint64_t>(status.st_size) <= host::kLongestReplay;
  if (read) {
    made.resize(static_cast<std::size_t>(status.st_size));
    std::size_t at = 0;
    while (at < made.size()) {
      // The bool named read hides the system call here, hence the leading colons.
      const ssize_t got = ::read(file, made.data() + at, made.size() - at);
      if (got <= 0) break;
      at += static_cast<std::size_t>(got);
    }
    made.resize(at);
  }
  for (const int fd : {file, run, scratch}) {
    if (fd >= 0) close(fd);
  }
  return read;
}

// Newlines at the end are skipped first: "a\nb\n" gives "b", and an empty text gives an empty
// line.
std::string last_line(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '\n') --end;
  const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1));
}

// Told once per process: the system let no check shut its files in.
void tell_files_not_confined(const std::string& log) {
  const std::size_t at = log.find(kFilesNotConfined);
  if (at == std::string::npos || (at != 0 && log[at - 1] != '\n')) return;
  static std::once_flag told;
  std::call_once(told, [&] {
    const std::size_t end = log.find('\n', at);
    std::fprintf(stderr,
                 "pemi2-scores: replay checks run under their system-call filter only, "
                 "their %s\n",
                 host::terminal_safe(log.substr(at, end - at)).c_str());
  });
}

// With cpu_seconds 60 the wall-clock bound is 4 * 60 + 5 = 245 s; with 0.5, raised to 1, it is 9
// s. File size and open files keep ChildLimits' defaults.
ChildLimits child_limits(const CheckLimits& limits) {
  ChildLimits child;
  child.cpu_seconds = limits.cpu_seconds;
  child.memory_bytes = limits.memory_bytes;
  // A busy machine may give the child a quarter of a processor; never less than that.
  child.wall_seconds = 4 * std::ceil(std::max(limits.cpu_seconds, 1.0)) + 5;
  return child;
}

// Why the child played nothing to compare, from how it ended and what it said last.
std::string child_failure(const ChildEnd& end, const ChildLimits& limits, const std::string& log) {
  // The order matters: a child that never started also has exited false, and would be described as
  // a crash. Statuses not named here give an empty string, which lets run_confined_check go on.
  if (!end.started) return std::string("cannot start the checker: ") + std::strerror(end.error);
  if (!end.exited) return describe_signal_end(end, limits);
  if (end.status == kOutOfMemoryStatus) {
    return "ran out of its " + std::to_string(limits.memory_bytes >> 20) + " MiB of memory";
  }
  if (end.status == kRefusedStatus || end.status == kCannotConfineStatus) return last_line(log);
  if (end.status == 127) return "the checker could not be run";
  return "";
}

// No value means the check failed, with failure saying why; an empty string means the child left
// no replay to compare.
std::optional<std::string> run_confined_check(const std::string&, const host::ReplayHeader& header,
                                              std::string& failure) {
  const CheckContext& check = *current_check;
  const host::ScratchFolder scratch(make_check_folder());
  if (scratch.path().empty()) {
    failure = std::string("no scratch folder to check it in: ") + std::strerror(errno);
    current_check->server_fault = true;
    return std::nullopt;
  }
  const std::string folder = scratch.path();
  if (!write_file(folder + "/" + kSubmittedReplay, *check.text)) {
    failure = std::string("cannot write the replay to check: ") + std::strerror(errno);
    current_check->server_fault = true;
    return std::nullopt;
  }
  if (header.picture) {
    std::string picture;
    if (!files::read_bounded(check.checker->title_picture, kLargestPicture, files::ReadPart::kWhole,
                             picture) ||
        !write_file(folder + "/" + kTitlePicture, picture)) {
      failure =
          std::string("the server has no title picture to check it with: ") + std::strerror(errno);
      current_check->server_fault = true;
      return std::nullopt;
    }
  }
  const ChildLimits limits = child_limits(*check.limits);
  const std::string log_path = folder + "/" + kCheckerLog;
  // The child starts in the scratch folder: a relative name would be looked for there.
  std::error_code unknown;
  const fs::path program = fs::absolute(check.checker->program, unknown);
  const ChildEnd end = run_limited_child({program.string()}, folder, log_path, limits);
  current_check->cpu_seconds = end.cpu_seconds;
  tell_files_not_confined(end.said);
  failure = child_failure(end, limits, end.said);
  // Set before the return below, so that it holds for failures too. A refused replay, a crash, or
  // a time or memory limit reached counts against the replay instead.
  current_check->server_fault =
      !end.started || end.lost ||
      (end.exited && (end.status == 127 || end.status == kCannotConfineStatus));
  if (!failure.empty()) return std::nullopt;
  std::string made;
  if (end.status != 0 || !read_what_the_child_made(folder, made)) made.clear();  // no game ended
  return made;
}

constexpr std::string_view kNotVerified = "not verified: ";

std::optional<host::Replay> read_replay(const std::string& text, std::string& reason) {
  // Tested before parsing, so an oversized text costs no parsing work.
  if (text.size() > host::kLongestReplay) {
    reason = "the replay is larger than a replay can be (" +
             std::to_string(host::kLongestReplay >> 20) + " MiB)";
    return std::nullopt;
  }
  std::string error;
  auto replay = host::parse_replay(text, "the replay", error);
  if (!replay) reason = host::terminal_safe(error);
  return replay;
}

}  // namespace

ParsedReplay parse_submitted_replay(const std::string& replay_text) {
  ParsedReplay parsed;
  if (const auto replay = read_replay(replay_text, parsed.reason)) {
    parsed.parsed = true;
    parsed.header = replay->header;
    parsed.time = replay->script.time;
  }
  return parsed;
}

CheckResult check_replay(const std::string& replay_text, const CheckLimits& limits,
                         const Checker& checker) {
  CheckResult result;
  const auto replay = read_replay(replay_text, result.reason);
  if (!replay) return result;
  // Copied before the child runs, so a refused replay's result still carries its claims and time.
  result.claims = replay->header.claims;
  result.time = replay->script.time;
  CheckContext context{&replay_text, &limits, &checker};
  current_check = &context;
  const host::Verdict verdict = host::verify_replay(*replay, "the replay", run_confined_check);
  // context is a local of this call, so the pointer must not outlast it.
  current_check = nullptr;
  result.cpu_seconds = context.cpu_seconds;
  result.server_fault = context.server_fault;
  result.verified = verdict.confirmed;
  if (!verdict.confirmed) {
    std::string_view why = verdict.line;
    // Only the view is shortened; verdict still owns the text until terminal_safe has read it.
    if (why.substr(0, kNotVerified.size()) == kNotVerified) why.remove_prefix(kNotVerified.size());
    result.reason = host::terminal_safe(why);
  }
  return result;
}

}  // namespace scores
