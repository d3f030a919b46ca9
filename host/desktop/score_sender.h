// Sends ranked games to the score server on a thread of its own, so that play never waits
// on the network: each game's replay goes into the outbox at its end (on the game's thread,
// as the keeper writes its replays) and leaves it only once the server took it; then the
// game's verdict is asked for, within a bound. What happens is told in lines the session
// takes at its blanks. A server that is away leaves the replays waiting; each game that ends
// tries those again, and so does the next start.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ranked/outbox.h"
#include "ranked/score_link.h"
#include "score_client.h"

namespace host {

// What happened to one waiting game, as --submit and the sending thread both tell it.
struct SendOutcome {
  enum Kind { kVerified, kRefused, kUnchecked, kWaits } kind = kWaits;
  std::vector<std::string> lines;
};
// Sends `game` (when its run has not expired) and waits up to `verdict_seconds` for its
// verdict, stopping early when `stop` is set; each line as it comes to `told`.
SendOutcome send_waiting_game(const ScoreClient& client, const WaitingGame& game,
                              double verdict_seconds, const std::atomic<bool>& stop,
                              const std::function<void(const std::string&)>& told);

class ScoreSender : public ScoreLink {
 public:
  // `folder`: the game's folder, which holds the outbox; `run`: the ranked run this one plays
  // (none: only what waits is sent).
  ScoreSender(const std::string& server, const std::string& name, const std::string& key,
              std::string folder, std::optional<RunTicket> run);
  ~ScoreSender() override;

  // What waits in the outbox for this server goes.
  void send_waiting();

  void game_ended(const Replay& replay) override;
  std::vector<std::string> take_news() override;
  void finish(bool wait) override;

 private:
  void work();
  void tell(const std::string& line);
  // Stops the sending thread after the game it sends, and waits for it.
  void stop_sending();

  std::atomic<bool> stop_{false};
  ScoreClient client_;
  std::string folder_;
  std::optional<RunTicket> run_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<WaitingGame> queue_;
  std::vector<std::string> queued_paths_;  // the queue's and the one being sent, never twice
  bool busy_ = false;
  bool told_away_ = false;
  std::vector<std::string> news_;
  std::thread thread_;
};

}  // namespace host
