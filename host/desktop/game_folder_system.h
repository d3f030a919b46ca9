// Each system's part of the game's folder (game_folder_system.cpp, game_folder_system_windows.cpp):
// where its own folder is, its paths, and the calls that look at and move between folders.
// The flow that uses them, every system's, is game_folder.cpp.
#pragma once

#include <string>

#include "game_folder.h"
#include "run/options.h"

namespace host {

// What the choice depends on here, now.
FolderFacts facts_here(const Options& options);
// The game's own folder from the user's folders in `facts`; empty when none can be told.
std::string own_game_folder(const FolderFacts& facts);
// What is missing when there is none, for the error, in the language in use.
const char* no_own_folder();

bool is_absolute_path(const std::string& path);
// `path` below `start`.
std::string joined_path(const std::string& start, const std::string& path);
// A path as the user is told of it: without "." or "..", nor a separator at its end.
std::string normal_path(const std::string& path);
// The current folder, absolute; empty with `why` set when it cannot be told.
std::string current_folder(std::string& why);
// Whether the two paths name one folder (a folder compared with itself by its identity).
bool same_folder(const std::string& a, const std::string& b);
// Moves into `folder`; false with `error` set ("cannot enter ...").
bool enter_folder(const std::string& folder, std::string& error);
// Makes `folder` where missing, private to the user where the system has such a thing.
bool make_game_folder(const std::string& folder, std::string& error);
// The title picture installed with the program (`installed_data` relative to the program's
// own folder, or absolute) as an absolute path; empty when there is none.
std::string installed_picture(const std::string& installed_data);

// Where an earlier version kept the player's best score in a folder that no longer counts
// (Windows: beside the program), copies it, and the best game's replay, into the player's own
// `folder` while that holds no best score yet; the old files stay. What to tell the player,
// or empty when nothing was taken over.
std::string take_over_left_best(const std::string& folder);

// Whether `directory` holds an entry named `name` in any case (game_folder.cpp, shared).
bool holds_entry(const std::string& directory, const char* name);

}  // namespace host
