#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "files/utf16_windows.h"
#include "replay/replay_child.h"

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
  // Long paths take more than MAX_PATH: the buffer grows until the name fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) return "";
    if (size < path.size()) return utf8_from_utf16(path.substr(0, size));
    if (path.size() >= 32768) return "";
    path.resize(path.size() * 2);
  }
}

std::string make_scratch_folder() {
  std::error_code failed;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(failed);
  if (failed) return "";
  std::random_device random;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::filesystem::path folder =
        temp / ("pemi2-verify-" + std::to_string(random() % 1000000000u));
    if (std::filesystem::create_directory(folder, failed)) return utf8_from_utf16(folder.wstring());
  }
  return "";
}

int run_child(const std::vector<std::string>& args, const std::string& log) {
  const std::wstring program = utf16_from_utf8(args[0]), log_name = utf16_from_utf8(log);
  // Quoting adds only ASCII, so it is the same before the conversion as after it; a word
  // that is no UTF-8 converts to nothing, not even its quotes.
  std::vector<std::wstring> words;
  for (const std::string& arg : args) words.push_back(utf16_from_utf8(quoted(arg)));
  std::vector<const wchar_t*> argv;
  for (const std::wstring& word : words) {
    if (word.empty()) return -1;
    argv.push_back(word.c_str());
  }
  argv.push_back(nullptr);
  if (program.empty() || log_name.empty()) return -1;
  const int out = _wopen(log_name.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
  if (out < 0) return -1;
  // The child inherits the standard handles as they stand while it starts.
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = _dup(1), saved_err = _dup(2);
  _dup2(out, 1);
  _dup2(out, 2);
  const intptr_t child = _wspawnv(_P_NOWAIT, program.c_str(), argv.data());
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
