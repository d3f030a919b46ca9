#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "replay_child.h"

namespace host {
namespace {

// A command line argument as the C runtime of the child splits it again.
std::string quoted(const std::string& arg) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes need doubling only before a quote: a\"b becomes a\\\"b, while C:\dir keeps its
    // single one.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  return out + "\"";
}

// The job every child joins: it is closed with this process however that ends, and its
// closing ends the children too.
HANDLE children_job() {
  static const HANDLE job = [] {
    const HANDLE made = CreateJobObjectW(nullptr, nullptr);
    if (made) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
      limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return made;
  }();
  return job;
}

}  // namespace

std::string this_program() {
  char path[MAX_PATH];
  const DWORD size = GetModuleFileNameA(nullptr, path, sizeof path);
  // A path that does not fit is cut and the full buffer size returned, so that size counts as a
  // failure.
  return size == 0 || size == sizeof path ? std::string() : std::string(path, size);
}

std::string make_scratch_folder() {
  std::error_code failed;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(failed);
  if (failed) return "";
  std::random_device random;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::filesystem::path folder =
        temp / ("pemi2-verify-" + std::to_string(random() % 1000000000u));
    // A name that exists already gives false, so an old folder is not reused and another number is
    // tried.
    if (std::filesystem::create_directory(folder, failed)) return folder.string();
  }
  return "";
}

int run_child(const std::vector<std::string>& args, const std::string& log) {
  const int out = _open(log.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
  if (out < 0) return -1;
  // The child inherits the standard handles as they stand while it starts.
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = _dup(1), saved_err = _dup(2);
  _dup2(out, 1);
  _dup2(out, 2);
  std::vector<std::string> words;
  for (const std::string& arg : args) words.push_back(quoted(arg));
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  const intptr_t child = _spawnv(_P_NOWAIT, args[0].c_str(), argv.data());
  _dup2(saved_out, 1);
  _dup2(saved_err, 2);
  _close(saved_out);
  _close(saved_err);
  _close(out);
  if (child == -1) return -1;
  const HANDLE process = reinterpret_cast<HANDLE>(child);
  if (const HANDLE job = children_job()) AssignProcessToJobObject(job, process);
  DWORD code = 0;
  const bool ended =
      WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
  CloseHandle(process);
  const int status = ended ? static_cast<int>(code) : -1;
  return status < 0 ? -1 : status;
}

// The console's close ends the process without a word; its scratch folder stays.
void remove_at_ending_signal(const std::string&) {}

// A console's Ctrl-C reaches the child as well, and _spawnv's wait returns as it ends.
void end_if_signalled() {}

}  // namespace host
