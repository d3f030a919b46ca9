// The folder the game plays in: where it finds its title picture and keeps its best score.
// The game itself knows only the current directory; the host moves there before it starts.
#pragma once

#include <optional>
#include <string>

#include "run/options.h"

namespace host {

// What the choice depends on, gathered before anything moves.
struct FolderFacts {
  std::string named;        // --data-dir's value; empty when none is given
  bool here_has_game_file;  // the current directory holds qx2.pi or PEMI2.DAT (any case)
  std::string data_home;    // $XDG_DATA_HOME; empty when unset
  std::string home;         // the user's home folder; empty when unknown
  bool headless = false;    // a headless run: a tool's, which plays where it is started
};

enum class FolderKind {
  kHere,   // the current directory, as on DOS; always for a headless run without --data-dir
  kNamed,  // the folder that --data-dir names, used as it is
  kOwn,    // the game's own folder under the user's data folder; reads the installed picture
};

struct GameFolder {
  FolderKind kind;
  std::string path;  // empty for kHere
};

// On a failure (no folder can be told) returns nothing and sets `error`.
std::optional<GameFolder> choose_game_folder(const FolderFacts& facts, std::string& error);

// Whether `directory` holds a file of the game's, its name in any case.
bool holds_game_file(const std::string& directory);

// `path` as seen from `start`, unless it is absolute or standard output ("-").
std::string from_start(const std::string& start, const std::string& path);

// The sentence --help ends with: where a run with these options, started here, would play.
std::string game_folder_for_help(const Options& options);

// Chooses the folder, makes it when missing, has the game's own folder read the installed
// title picture in place while it holds none (nothing is copied; every other folder plays
// with what it holds), turns the files that `options` name into paths from where the program
// started and moves there. `installed_data` is the installed data folder, relative to the program's
// own folder or absolute. Returns what to tell the user (empty when the game plays where it
// was started), or nothing with `error` set.
std::optional<std::string> enter_game_folder(Options& options, const std::string& installed_data,
                                             std::string& error);

}  // namespace host
