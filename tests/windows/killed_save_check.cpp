// The best score's save on this build as Windows' processes meet it, under Wine from
// scripts/windows-test.sh, in a fresh current folder:
//   killed_save_check kills KILLS SEED  a saver of best scores 1, 2, 3, ... as fast as it can,
//                                       stopped by TerminateProcess at a random moment after
//                                       its first save, KILLS times: PEMI2.DAT always holds one
//                                       whole score, a later one than before, and at most the
//                                       one cut-off temporary file lies beside it;
//   killed_save_check race SAVERS       SAVERS processes save interleaved scores at once, each
//                                       keeping a better one it finds: the best of all stays,
//                                       which only the folder's lock makes sure of.
// Prints what it saw; exits 1 on any fault. The children are this program (save, race-save).
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dos/dos_services.h"
#include "files/durable_file.h"

namespace {

constexpr const char* kFile = "PEMI2.DAT";
constexpr std::size_t kReadLimit = 64;

std::string score_text(long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%ld.000000", value);
  return text;
}

long new_value = 0;

DosVerdict keep_a_better(const std::string& old) {
  return std::atol(old.c_str()) >= new_value ? DosVerdict::kKeep : DosVerdict::kReplace;
}

bool save(long value) {
  new_value = value;
  const std::string text = score_text(value);
  return dos_replace_file_if(kFile, text.data(), text.size(), kReadLimit, keep_a_better);
}

// A saver: `first` on, one after the other (`step` apart) up to `last`, saying on the named
// event when its first save is done.
int run_saver(long first, long step, long last, const char* event_name) {
  const HANDLE saved = OpenEventA(EVENT_MODIFY_STATE, FALSE, event_name);
  for (long value = first; value <= last; value += step) {
    if (!save(value)) {
      std::fprintf(stderr, "killed_save_check: saving %ld: %s\n", value, std::strerror(errno));
      return 1;
    }
    if (value == first && saved) SetEvent(saved);
  }
  return 0;
}

PROCESS_INFORMATION start_self(const std::string& arguments) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  // Appended piece by piece: g++ 12 -O2 warns falsely (-Wrestrict) about "\"" + a string.
  std::string line = "\"";
  line += self;
  line += "\" ";
  line += arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Wine's process creation fails now and then under load (ERROR_INTERNAL_ERROR, once in a
  // full CI run of several hundred starts): what is checked here is the save, so a start is
  // tried a few times before the check gives up.
  DWORD error = 0;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
      return process;
    }
    error = GetLastError();
    std::fprintf(stderr, "killed_save_check: a saver's start failed (error %lu); again\n", error);
    Sleep(100);
  }
  std::fprintf(stderr, "killed_save_check: cannot start a saver (error %lu)\n", error);
  std::exit(1);
}

void wait_microseconds(long microseconds) {
  LARGE_INTEGER frequency{}, start{}, now{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  do {
    QueryPerformanceCounter(&now);
  } while ((now.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart < microseconds);
}

int run_kills(int kills, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay_us(0, 3000);
  const std::string event_name = "pemi2-first-save-" + std::to_string(GetCurrentProcessId());
  const HANDLE saved = CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
  const std::string prefix = std::string(kFile) + ".new-";
  long last_seen = 0;
  int interrupted = 0;
  for (int kill = 0; kill < kills; ++kill) {
    ResetEvent(saved);
    const PROCESS_INFORMATION saver =
        start_self("save " + std::to_string(last_seen + 1) + " " + event_name);
    const HANDLE either[] = {saved, saver.hProcess};
    if (WaitForMultipleObjects(2, either, FALSE, 30000) != WAIT_OBJECT_0) {
      std::fprintf(stderr, "killed_save_check: the saver stopped before its first save\n");
      return 1;
    }
    wait_microseconds(delay_us(random));
    TerminateProcess(saver.hProcess, 9);
    WaitForSingleObject(saver.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(saver.hProcess, &status);
    CloseHandle(saver.hProcess);
    CloseHandle(saver.hThread);
    if (status != 9) {
      std::fprintf(stderr, "killed_save_check: the saver stopped by itself (%lu)\n", status);
      return 1;
    }

    int files = 0, temps = 0, others = 0;
    for (const std::string& name : files::folder_entries(".")) {
      if (name == kFile) {
        ++files;
      } else if (name.compare(0, prefix.size(), prefix) == 0 && name.size() == prefix.size() + 6) {
        ++temps;
      } else {
        ++others;
      }
    }
    std::string text;
    const bool read = dos_read_file(kFile, kReadLimit, DosRead::kWhole, text);
    const long value = std::atol(text.c_str());
    if (files != 1 || others != 0 || temps > 1 || !read || text != score_text(value) ||
        value <= last_seen) {
      std::fprintf(stderr,
                   "killed_save_check: after kill %d: %d file(s), %d temporary, %d other, "
                   "\"%s\" after %ld\n",
                   kill, files, temps, others, text.c_str(), last_seen);
      return 1;
    }
    interrupted += temps;
    last_seen = value;
  }
  // How many kills cut a save off varies with the machine's load (2 to 7 in a hundred under
  // Wine here), so it is told, not required.
  // The next save clears what the last kill left.
  if (!save(last_seen + 1) || files::folder_entries(".") != std::vector<std::string>{kFile}) {
    std::fprintf(stderr, "killed_save_check: a save after the kills left more than the file\n");
    return 1;
  }
  std::printf("%d kills: the old or the new score every time, %d cut off a save\n", kills,
              interrupted);
  return 0;
}

int run_race(int savers) {
  constexpr long kLast = 400;
  std::vector<PROCESS_INFORMATION> running;
  for (int n = 1; n <= savers; ++n) {
    running.push_back(start_self("race-save " + std::to_string(n) + " " + std::to_string(savers) +
                                 " " + std::to_string(kLast)));
  }
  int failed = 0;
  for (const PROCESS_INFORMATION& saver : running) {
    WaitForSingleObject(saver.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(saver.hProcess, &status);
    failed += status != 0;
    CloseHandle(saver.hProcess);
    CloseHandle(saver.hThread);
  }
  std::string text;
  dos_read_file(kFile, kReadLimit, DosRead::kWhole, text);
  const long best = kLast;  // every saver together saves each score from 1 to kLast
  if (failed || text != score_text(best)) {
    std::fprintf(stderr, "killed_save_check: %d saver(s) failed; the file holds \"%s\", not %ld\n",
                 failed, text.c_str(), best);
    return 1;
  }
  std::printf("%d savers at once: the best, %ld, stayed\n", savers, best);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "save" && argc == 4) return run_saver(std::atol(argv[2]), 1, 1L << 30, argv[3]);
  if (mode == "race-save" && argc == 5) {
    return run_saver(std::atol(argv[2]), std::atol(argv[3]), std::atol(argv[4]), "");
  }
  if (mode == "kills" && argc == 4) {
    return run_kills(std::atoi(argv[2]), static_cast<unsigned>(std::atol(argv[3])));
  }
  if (mode == "race" && argc == 3) return run_race(std::atoi(argv[2]));
  std::fputs("usage: killed_save_check kills KILLS SEED | race SAVERS\n", stderr);
  return 2;
}
