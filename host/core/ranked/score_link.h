// What a session of a ranked run tells the front end that reaches the score server: each
// game's replay at its end, handed over without waiting; and what the session asks back, at
// each blank, the lines to tell the player ("sent", the rank, a refusal). The sending is the
// front end's, on a thread of its own: the game never waits on the network.
#pragma once

#include <string>
#include <vector>

#include "replay/replay_file.h"

namespace host {

class ScoreLink {
 public:
  virtual ~ScoreLink() = default;
  // A game of the run ended: its replay is put in the outbox and sent in the background.
  virtual void game_ended(const Replay& replay) = 0;
  // The lines that came since the last call, oldest first; never waits.
  virtual std::vector<std::string> take_news() = 0;
  // The run ends: a headless run waits, within a bound, for what is being sent and its
  // verdicts; a window does not (what was not sent waits in the outbox).
  virtual void finish(bool wait) = 0;
};

// The link the session of this run uses; none (the default) for a run that is not ranked.
void set_score_link(ScoreLink* link);
ScoreLink* score_link();

}  // namespace host
