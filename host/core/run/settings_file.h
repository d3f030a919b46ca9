// The window's settings that outlast a run, in a small text file the player may edit:
// ${XDG_CONFIG_HOME:-~/.config}/pemi2/pemi2.conf, on Windows %APPDATA%\pemi2\pemi2.conf (paths
// in UTF-8). Nothing here is ever a reason not to start:
// a missing file is the defaults, a damaged line is one line told and that setting's default,
// a failed save is one line and play goes on.
#pragma once

#include <string>

#include "run/options.h"

namespace host {

struct Settings {
  // The window's first size: a whole multiple of 640 x 400 (scale), else a size in pixels
  // (width, height), else, with all three 0, the largest that fits the desktop.
  int scale = 0;
  int width = 0, height = 0;
  bool fullscreen = false;
  bool four_by_three = false;  // the aspect: each pixel 1.2 times as tall as wide
  // The score server ranked runs go to ("": none, and no network use at all) and the name
  // the player's games are ranked under there.
  std::string server{};
  std::string name{};
  // The language of our own words: "auto" (the system's), "ja" or "en".
  std::string language = "auto";
  bool operator==(const Settings&) const = default;
};

// The file's place from those two variables (either may be null); "" when neither gives one.
std::string settings_path(const char* xdg_config_home, const char* home);
// On Windows, from %APPDATA% (null or not absolute: "").
std::string windows_settings_path(const char* app_data);

// The file's text, comments that explain each line included.
std::string format_settings(const Settings& settings);
// Reads the text, taking every line it can; where a line cannot be taken, it is left out (its
// setting stays the default) and `problem` is set: one line, safe to print, naming `where`,
// the first such line and why, and how many more there were.
Settings parse_settings(const std::string& text, const std::string& where, std::string& problem);

// The file's settings: the defaults when it is missing (problem left empty), or when it
// cannot be read, is not a regular file or is too long (problem set); of a damaged one, the
// lines that can be taken (problem set).
Settings read_settings(const std::string& path, std::string& problem);
// Writes the file through a temporary file beside it and a rename, making its folder if
// missing; on failure returns false with `problem` set and leaves any old file as it was.
bool write_settings(const std::string& path, const Settings& settings, std::string& problem);

// What a run uses: the kept settings, with what the command line names winning.
Settings settings_for_run(Settings kept, const Options& options);

}  // namespace host
