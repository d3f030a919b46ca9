// The score server's HTTP API as the native clients use it, over libcurl: every call bounded
// in time (it waits at most a few seconds to connect and half a minute in all) and abandoned
// at once when `stop` says so; every answer read into the core's terms, a malformed one a
// clear line. Blocking: the window calls it from its sending thread only.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "ranked/ranked_run.h"

namespace host {

// What an exchange came to: the HTTP status (0: no answer at all, `problem` says why) and,
// for an answer that is not the one asked for, the server's own error line.
struct Exchange {
  long status = 0;
  std::string problem;
  bool away() const { return status == 0 || status >= 500 || status == 429; }
};

class ScoreClient {
 public:
  ScoreClient(std::string server, std::string name, std::string key,
              const std::atomic<bool>* stop = nullptr);

  const std::string& server() const { return server_; }

  // POST /api/v1/runs: a run of `kind` ("free" or "daily").
  std::optional<RunTicket> take_run(const std::string& kind, Exchange& exchange) const;
  // POST /api/v1/runs/ID/games: the game's id once the server queued it (202).
  std::optional<std::string> send_game(const std::string& run, const std::string& replay_text,
                                       Exchange& exchange) const;
  // GET /api/v1/games/GID.
  std::optional<GameVerdict> game_status(const std::string& game, Exchange& exchange) const;

 private:
  // The answer's body, bounded; nothing when there was no answer.
  std::optional<std::string> call(const std::string& path, const std::string* body,
                                  Exchange& exchange) const;

  std::string server_, name_, key_;
  const std::atomic<bool>* stop_;
};

}  // namespace host
