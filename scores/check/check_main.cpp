// pemi2-scores-check: plays one submitted replay for the score server, headless, shut in the
// scratch folder it is started in (see replay_check.h), and makes its own replay of the game.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "check_protocol.h"
#include "confinement.h"
#include "dos/dos_host_hooks.h"
#include "game.h"
#include "replay/replay_verify.h"
#include "run/start_up.h"
#include "sanitizer_build.h"
#include "text/terminal_text.h"

#ifdef PEMI2_ADDRESS_SANITIZED
// The leak check's tracer needs ptrace and clone, which the filter refuses.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace {

void say(const std::string& line) {
  std::fprintf(stderr, "%s\n", host::terminal_safe(line).c_str());
  std::fflush(stderr);
}

void say_notice(const char* line) { say(line); }

[[noreturn]] void refuse(const std::string& why, int status = scores::kRefusedStatus) {
  say(why);
  std::_Exit(status);
}

// The run folder made as --verify makes it: the replay as it was read, its best score, and the
// title picture where the replay names the server's.
void set_up_run(const host::Replay& replay) {
  if (mkdir(scores::kRunFolder, 0700) != 0) {
    refuse(std::string("cannot make the run folder: ") + std::strerror(errno));
  }
  if (std::string failed = host::prepare_run_folder(replay, scores::kRunFolder); !failed.empty()) {
    refuse(failed);
  }
  if (chdir(scores::kRunFolder) != 0) {
    refuse(std::string("cannot enter the run folder: ") + std::strerror(errno));
  }
}

}  // namespace

int main() {
  try {
    const scores::Confinement confinement = scores::confine_to_working_folder();
    if (!confinement.failure.empty()) {
      refuse("the check cannot be shut in: " + confinement.failure, scores::kCannotConfineStatus);
    }
    if (!confinement.files_confined) say(scores::kFilesNotConfined + confinement.files_note);
    dos_set_notice(say_notice);
    std::string error;
    const auto replay = host::load_replay(scores::kSubmittedReplay, error);
    if (!replay) refuse(error);
    set_up_run(*replay);
    std::vector<std::string> args = {"pemi2-scores-check", "--headless",
                                     std::string("--input=") + host::kPlayedReplay,
                                     "--until=" + std::to_string(replay->header.claims.end),
                                     std::string("--make-replay=") + scores::kCheckReplay};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    host::FrontEndKit headless;  // no display, no pictures; it plays where it is
    headless.open_display = [](const host::Options&, std::string& failure) {
      failure = "the checker runs headless only";
      return std::unique_ptr<host::LiveDisplay>();
    };
    if (const auto status = host::start_up(static_cast<int>(args.size()), argv.data(), headless)) {
      return *status;
    }
    run_game();
  } catch (const std::bad_alloc&) {
    refuse("out of memory", scores::kOutOfMemoryStatus);
  } catch (const std::exception& e) {
    say(std::string("internal error: ") + e.what());
  }
  return 1;
}
