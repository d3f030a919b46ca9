// Replays of ranked games that wait to be sent: replays/outbox/ in the game's folder. Each
// game is two files of one stem, "<run>-game-<N>": the replay, as it is kept anywhere
// (.pemi2replay), and its sidecar (.pemi2send), a few "word value" lines that name the
// server, the run, its kind, clock and expiry. The replay is written first and the sidecar
// last, so a sidecar always has its replay; a replay without one is never sent, nor removed.
// A waiting game leaves only when the server took it (or had it already), and one whose run
// expired moves to replays/outbox/expired/, kept, and is told once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ranked/ranked_run.h"
#include "replay/replay_file.h"

namespace host {

inline constexpr const char* kOutboxFolder = "replays/outbox";
inline constexpr const char* kSidecarSuffix = ".pemi2send";

struct WaitingGame {
  std::string replay_path;
  std::string sidecar_path;  // "": a file of the player's own, never moved nor removed
  RunTicket run;
  unsigned long long game = 0;
};

std::string format_sidecar(const RunTicket& run, unsigned long long game);
// Nothing, with `problem` set to one line naming `where`, when the text is no sidecar.
std::optional<WaitingGame> parse_sidecar(const std::string& text, const std::string& where,
                                         std::string& problem);
// The sidecar of a replay path: the same stem with .pemi2send.
std::string sidecar_of(const std::string& replay_path);
// Reads the sidecar beside `replay_path`: nothing (problem empty) when there is none.
std::optional<WaitingGame> read_sidecar(const std::string& replay_path, std::string& problem);

// Puts a ranked game's replay into `folder`'s outbox; nothing, with `problem` set, when it
// cannot be written (and nothing half-written is left to send).
std::optional<WaitingGame> put_in_outbox(const std::string& folder, const RunTicket& run,
                                         const Replay& replay, std::string& problem);
// The games waiting in `folder`'s outbox for `server`, oldest game first; a sidecar that
// cannot be read is told in `problems` and left where it is.
std::vector<WaitingGame> waiting_games(const std::string& folder, const std::string& server,
                                       std::vector<std::string>& problems);
// The server has the game: both files go.
void take_out(const WaitingGame& game);
// The server will never rank it (its run expired, or it refused it): both files move to the
// outbox's folder `where` ("expired", "refused"), where nothing sends them again, so the
// player is told once. Returns the replay's new path, or nothing with `problem` set (the
// files then stay where they were).
std::optional<std::string> set_aside(const WaitingGame& game, const std::string& where,
                                     std::string& problem);

}  // namespace host
