// The replays the program keeps for a player (replay_keeper.h), as a list to choose one from:
// the best first, then the recent games, newest first. The window, `--replays` and the page
// all list them from here.
#pragma once

#include <string>
#include <vector>

#include "replay/replay_file.h"

namespace host {

struct ShelvedReplay {
  std::string path;
  bool best = false;     // replays/best.pemi2replay
  long long played = 0;  // when its results were shown: seconds since 1970, UTC
  long score = 0;
  int round = 0;
};

struct Shelf {
  std::vector<ShelvedReplay> replays;
  // One line for each file in the folders that is not a replay the program reads, which
  // the list leaves out.
  std::vector<std::string> unreadable;
};

// The replays kept under `folder`/replays. The recent ones in the order they were kept,
// which their names (from the emulated clock) need not tell.
Shelf kept_replays(const std::string& folder);

// When the replay's game showed its results: the run's calendar start and its blanks.
long long replay_played(const Replay& replay);
// "Replay: 245 in round 1, played 2027-01-04".
std::string replay_band(const Replay& replay);
// "best    2027-01-04  46730 in round 5  replays/best.pemi2replay": a row of the list.
std::string shelf_row(const ShelvedReplay& replay);

}  // namespace host
