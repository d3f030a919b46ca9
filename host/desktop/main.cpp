// pemi2: the PC-9801 machine that the game runs on, in a window or headless.
#include "game.h"
#include "png_writer.h"
#include "sdl_display.h"
#include "start_up.h"

int main(int argc, char** argv) {
  host::FrontEnd front_end;
  front_end.open_display = [](const host::Options& options, std::string& error) {
    return host::open_sdl_display(options.scale, options.fullscreen, options.four_by_three, error);
  };
  front_end.write_picture = host::write_png_rgb;
  if (const auto status = host::start_up(argc, argv, front_end)) return *status;
  run_game();
}
