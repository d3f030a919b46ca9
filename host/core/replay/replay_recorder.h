// Keeps a run's input from its start and, each time one of its games ends, makes that game's
// replay: the input up to the blank that first shows the results, with what they show (as the
// game tells them, game_facts.h) and the frame log's CRC so far. It only reads the machine and
// the game's facts; the run is the same with it or without.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "replay/replay_file.h"
#include "run/frame_log.h"

namespace pc98 {
class Machine;
}

namespace host {

class ReplayRecorder {
 public:
  // The run starts at calendar time `start_time`, in the folder the game plays in: its best
  // score file and title picture are read now, as the game will find them. Results the game
  // showed before are not this run's.
  void begin(long start_time);
  // An input the machine was given, in order.
  // Past the longest replay no game's replay is kept, so neither is its input.
  void add(const MouseEvent& event) {
    if (event.vblank <= kLongestReplayBlanks) events_.push_back(event);
  }
  // After each blank's input: a game whose results this blank first shows.
  struct EndedGame {
    Replay replay;
    // The results say it is the best score, it was saved, and the best score file holds it
    // (not a better one that another game sharing the file saved meanwhile).
    bool new_best = false;
  };
  std::optional<EndedGame> observe(const pc98::Machine& machine);

  std::uint64_t games_ended() const { return games_; }
  bool at_results() const { return at_results_; }

 private:
  ReplayHeader header_;
  InputScript started_;  // the time, no events
  std::vector<MouseEvent> events_;
  FrameLog frame_log_;
  std::uint32_t log_crc_ = 0;
  std::uint64_t showings_seen_ = 0;  // the game's count of results shown, as last seen
  bool at_results_ = false;
  std::uint64_t games_ = 0;
};

}  // namespace host
