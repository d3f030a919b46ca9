// Keeps the replays of a player's games in the game's folder without being asked: the game
// of the best score as replays/best.pemi2replay, and the last ten games in replays/recent/.
// A replay that cannot be kept is told in one line; the game goes on as it would without.
#pragma once

#include <functional>
#include <string>

#include "replay/replay_file.h"

namespace host {

inline constexpr std::size_t kRecentReplays = 10;

class ReplayKeeper {
 public:
  // Told what could not be kept, in one line.
  using Tell = std::function<void(const std::string& line)>;
  // Whether the best score file holds a game's score (replay_recorder.h's best_file_holds),
  // asked under that file's lock; without one, the caller's word is taken.
  using BestFileHolds = std::function<bool(long score)>;
  // Files go under `folder`/replays; `saved` is told each file kept, by default the DOS
  // file service's hook, through which the page takes it on to its storage.
  ReplayKeeper(std::string folder, Tell tell, std::function<void(const std::string&)> saved = {},
               BestFileHolds best_file_holds = {});

  // A game that ended at calendar time `when` (seconds since 1970); `new_best`: its results
  // say it got the high score, and it was saved.
  void keep(const Replay& replay, bool new_best, long when);

 private:
  bool write(const std::string& path, const std::string& text);
  // Replaces the best replay under the best score file's lock, and only while that file holds
  // the game's score and the kept best claims no better one: a game sharing the file whose
  // keeping was held up never puts a lower game over the one the file holds.
  bool keep_best(const Replay& replay, const std::string& text, const std::string& path);
  bool claims_better(const std::string& path, long score) const;
  void told_saved(const std::string& path);
  // Drops from `recent` all but the ten newest the keeper kept there, `latest` among them.
  void drop_oldest(const std::string& recent, const std::string& latest);

  std::string folder_;
  Tell tell_;
  std::function<void(const std::string&)> saved_;
  BestFileHolds best_file_holds_;
};

// "20260101-120000-game-3.pemi2replay", from the emulated clock: as `--time` sets it, the
// names need not sort as the games ended.
std::string recent_replay_name(long when, std::uint64_t game);

}  // namespace host
