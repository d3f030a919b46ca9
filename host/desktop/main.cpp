// pemi2: the PC-9801 machine that the game runs on, in a window or headless.
// PEMI2_INSTALLED_DATA: where the installed title picture is, from the program's folder.
#include "game.h"
#include "game_folder.h"
#include "png_writer.h"
#include "sdl_display.h"
#include "start_up.h"

int main(int argc, char** argv) {
  host::FrontEnd front_end;
  front_end.open_display = [](const host::Options& options, std::string& error) {
    return host::open_sdl_display(options.scale, options.fullscreen, error);
  };
  front_end.write_picture = host::write_png_rgb;
  front_end.enter_game_folder = [](host::Options& options, std::string& error) {
    return host::enter_game_folder(options, PEMI2_INSTALLED_DATA, error);
  };
  front_end.describe_game_folder = host::game_folder_for_help;
  if (const auto status = host::start_up(argc, argv, front_end)) return *status;
  run_game();
}
