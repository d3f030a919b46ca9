// pemi2: the PC-9801 machine that the game runs on, in a window or headless.
// PEMI2_INSTALLED_DATA: where the installed title picture is, from the program's folder.
#include <cstdio>
#include <exception>

#include "dos/dos_host_hooks.h"
#include "files/broken_pipe.h"
#include "game.h"
#include "game_folder.h"
#include "png_writer.h"
#include "run/exit_status.h"
#include "text/language_choice.h"
#ifdef PEMI2_SCORE_CLIENT
#include "ranked_play.h"
#endif
#include "relaunch.h"
#include "run/settings_file.h"
#include "run/start_up.h"
#include "sdl_display.h"
#include "text/terminal_text.h"
#include "user_folders.h"

namespace {

void say_on_standard_error(const char* line) {
  std::fprintf(stderr, "pemi2: %s\n", host::terminal_safe(line).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  files::keep_running_on_broken_pipe();
  host::remember_start(argc, argv);
  dos_set_notice(say_on_standard_error);
  try {
    host::FrontEndKit front_end;
    front_end.language = [] {
      std::string problem;  // told once the window opens, and only then
      const std::string path = host::window_settings_path();
      const host::Settings kept =
          path.empty() ? host::Settings{} : host::read_settings(path, problem);
      return host::choose_language(host::language_facts_here(kept.language));
    };
    front_end.open_display = [](const host::Options& options, std::string& error) {
      host::WindowSetup setup;
      setup.settings_path = host::window_settings_path();
      if (!setup.settings_path.empty()) {
        setup.kept = host::read_settings(setup.settings_path, setup.settings_problem);
      }
      setup.run = host::settings_for_run(setup.kept, options);
      setup.scale_on_command_line = options.scale > 0;
      auto display = host::open_sdl_display(setup, error);
      // Said once the window is there, so that a missing display is the only line.
      if (display && !setup.settings_problem.empty())
        say_on_standard_error(setup.settings_problem.c_str());
      return display;
    };
    front_end.write_picture = host::write_png_rgb;
    front_end.enter_game_folder = [](host::Options& options, std::string& error) {
      return host::enter_game_folder(options, PEMI2_INSTALLED_DATA, error);
    };
    front_end.describe_game_folder = host::game_folder_for_help;
#ifdef PEMI2_SCORE_CLIENT
    front_end.submit = host::submit_replay;
    front_end.take_run = host::take_ranked_run;
    front_end.start_sending = host::start_sending;
#endif
    if (const auto status = host::start_up(argc, argv, front_end)) return *status;
    run_game();
  } catch (const std::exception& e) {
    // The last resort: one line, not the runtime's abort and its core dump.
    say_on_standard_error(host::tr("internal error: %1", {e.what()}).c_str());
  } catch (...) {
    say_on_standard_error(host::tr("internal error"));
  }
  return host::kCannotRun;
}
