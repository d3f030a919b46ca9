// The program started anew in its own place, for another purpose: the viewer of a watched
// replay plays a game of their own, a replay chosen from the list is watched, and one watched
// from the list goes back to the first frame's card. The machine runs one session from power-on to
// the process's end, so a new run is a new process: the command line as the player gave it, but for
// --watch, from the folder it was started in.
#pragma once

#include <string>
#include <vector>

namespace host {

enum class Relaunch {
  kPlay,           // the player's own game, as without --watch, from the first frame's card
  kWatchFromList,  // a replay chosen from the list, watched as --watch watches it
};

// Set to "watching" in the environment of a run that watches a replay chosen from the list;
// unset for every other run.
inline constexpr const char* kListVariable = "PEMI2_REPLAY_LIST";
bool watching_from_list();

// At the program's start: its arguments and the folder it was started in.
void remember_start(int argc, char** argv);

// `args` (after the program's name) without --watch and its value, in either form.
std::vector<std::string> without_watch(const std::vector<std::string>& args);

// Replaces this process with the program's new run (`replay`: the one to watch); returns
// only on a failure, with why in one line.
std::string relaunch(Relaunch purpose, const std::string& replay = {});

}  // namespace host
