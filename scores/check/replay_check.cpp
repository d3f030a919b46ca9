#include "replay_check.h"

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
#include "replay_verify.h"
#include "terminal_text.h"

namespace scores {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLargestPicture = 16u << 20;
constexpr std::size_t kLongestLog = 64u << 10;

// A folder of its own under the temporary folder, removed with all it holds however the check
// ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pemi2-check-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// What the check run of the replay on this thread needs: verify_replay takes a plain function.
struct CheckContext {
  const std::string* text;
  const CheckLimits* limits;
  const Checker* checker;
  double cpu_seconds = 0;
};
thread_local CheckContext* current_check = nullptr;

bool write_file(const std::string& path, const std::string& bytes) {
  return files::write_and_rename(path, bytes.data(), bytes.size(), files::Place::kReplace);
}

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
  if (!end.started) return std::string("cannot start the checker: ") + std::strerror(errno);
  if (!end.exited) return describe_signal_end(end, limits);
  if (end.status == kOutOfMemoryStatus) {
    return "ran out of its " + std::to_string(limits.memory_bytes >> 20) + " MiB of memory";
  }
  if (end.status == kRefusedStatus || end.status == kCannotConfineStatus) return last_line(log);
  if (end.status == 127) return "the checker could not be run";
  return "";
}

std::optional<std::string> run_confined_check(const std::string&, const host::ReplayHeader& header,
                                              std::string& failure) {
  const CheckContext& check = *current_check;
  ScratchFolder scratch;
  if (scratch.path().empty()) {
    failure = std::string("no scratch folder to check it in: ") + std::strerror(errno);
    return std::nullopt;
  }
  const std::string folder = scratch.path();
  if (!write_file(folder + "/" + kSubmittedReplay, *check.text)) {
    failure = std::string("cannot write the replay to check: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (header.picture) {
    std::string picture;
    if (!files::read_bounded(check.checker->title_picture, kLargestPicture, files::ReadPart::kWhole,
                             picture) ||
        !write_file(folder + "/" + kTitlePicture, picture)) {
      failure = "the server has no title picture to check it with (" +
                check.checker->title_picture + ": " + std::strerror(errno) + ")";
      return std::nullopt;
    }
  }
  const ChildLimits limits = child_limits(*check.limits);
  const std::string log_path = folder + "/" + kCheckerLog;
  const ChildEnd end = run_limited_child({check.checker->program}, folder, log_path, limits);
  current_check->cpu_seconds = end.cpu_seconds;
  std::string log;
  files::read_bounded(log_path, kLongestLog, files::ReadPart::kStart, log);
  tell_files_not_confined(log);
  failure = child_failure(end, limits, log);
  if (!failure.empty()) return std::nullopt;
  std::string made;
  const std::string check_path = folder + "/" + kRunFolder + "/" + kCheckReplay;
  if (end.status != 0 ||
      !files::read_bounded(check_path, host::kLongestReplay, files::ReadPart::kWhole, made)) {
    made.clear();  // no game ended
  }
  return made;
}

constexpr std::string_view kNotVerified = "not verified: ";

std::optional<host::Replay> read_replay(const std::string& text, std::string& reason) {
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
  result.claims = replay->header.claims;
  result.time = replay->script.time;
  CheckContext context{&replay_text, &limits, &checker};
  current_check = &context;
  const host::Verdict verdict = host::verify_replay(*replay, "the replay", run_confined_check);
  current_check = nullptr;
  result.cpu_seconds = context.cpu_seconds;
  result.verified = verdict.confirmed;
  if (!verdict.confirmed) {
    std::string_view why = verdict.line;
    if (why.substr(0, kNotVerified.size()) == kNotVerified) why.remove_prefix(kNotVerified.size());
    result.reason = host::terminal_safe(why);
  }
  return result;
}

}  // namespace scores
