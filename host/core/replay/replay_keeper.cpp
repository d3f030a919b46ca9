#include "replay/replay_keeper.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "dos/dos_host_hooks.h"
#include "files/durable_file.h"
#include "game_facts.h"
#include "replay/utc_calendar.h"
#include "run/save_failure.h"
#include "text/words.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSuffix = ".pemi2replay";

bool digits_at(const std::string& text, std::size_t at, std::size_t count) {
  if (at + count > text.size() || count == 0) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// A name the keeper gives: "YYYYMMDD-HHMMSS-game-N.pemi2replay". recent/ may hold the
// player's own files too; only these are ever dropped.
bool is_kept_name(const std::string& name) {
  const std::string game = "-game-";
  const std::size_t suffix = std::strlen(kSuffix), number = 15 + game.size();
  return name.size() > number + suffix && digits_at(name, 0, 8) && name[8] == '-' &&
         digits_at(name, 9, 6) && name.compare(15, game.size(), game) == 0 &&
         digits_at(name, number, name.size() - number - suffix) &&
         name.compare(name.size() - suffix, suffix, kSuffix) == 0;
}

}  // namespace

std::string recent_replay_name(long when, std::uint64_t game) {
  const UtcTime time = utc_time(when);
  char stamp[128];
  std::snprintf(stamp, sizeof stamp, "%04lld%02d%02d-%02d%02d%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second);
  return std::string(stamp) + "-game-" + std::to_string(game) + kSuffix;
}

ReplayKeeper::ReplayKeeper(std::string folder, Tell tell,
                           std::function<void(const std::string&)> saved,
                           BestFileHolds best_file_holds)
    : folder_(std::move(folder)),
      tell_(std::move(tell)),
      saved_(std::move(saved)),
      best_file_holds_(std::move(best_file_holds)) {}

void ReplayKeeper::keep(const Replay& replay, bool new_best, long when) {
  if (const std::string why = unkeepable(replay); !why.empty()) {
    tell_(tr("the game's replay is not kept: %1", {why}));
    return;
  }
  const std::string replays = folder_ + "/replays", recent = replays + "/recent";
  std::error_code failed;
  fs::create_directories(recent, failed);
  if (failed) {
    tell_(tr("cannot keep the game's replay: cannot make %1: %2", {recent, failed.message()}));
    return;
  }
  const std::string text = format_replay(replay);
  const std::string best = replays + "/best.pemi2replay";
  if (new_best && keep_best(replay, text, best)) told_saved(best);
  // A link would take the keeping, and the dropping of the oldest, into another folder
  // (another player's replays): nothing is kept there, and the player is told.
  if (fs::symlink_status(recent, failed).type() != fs::file_type::directory) {
    tell_(
        tr("cannot keep the game's replay in %1: it is a link or no folder, and only a folder "
           "of the game's own is pruned",
           {recent}));
    return;
  }
  const std::string name = recent_replay_name(when, replay.header.claims.game);
  if (write(recent + "/" + name, text)) {
    drop_oldest(recent, name);  // first, so that the page's storage drops them too
    told_saved(recent + "/" + name);
  }
}

bool ReplayKeeper::keep_best(const Replay& replay, const std::string& text,
                             const std::string& path) {
  const long score = replay.header.claims.score;
  // The game's own name for the file, so that the lock is the one its save takes.
  const std::string best_file = folder_ == "." ? BEST_SCORE_FILE : folder_ + "/" + BEST_SCORE_FILE;
  bool kept = false;
  const bool locked = dos_while_file_locked(best_file.c_str(), [&] {
    if ((best_file_holds_ && !best_file_holds_(score)) || claims_better(path, score)) return true;
    kept = write(path, text);
    return true;
  });
  if (!locked) {
    tell_(
        tr("cannot keep the game's replay as the best: %1 is no file to save, or another save "
           "held it too long",
           {best_file}));
  }
  return kept;
}

bool ReplayKeeper::claims_better(const std::string& path, long score) const {
  std::string unreadable;  // a best replay that cannot be read claims nothing
  const auto kept = load_replay(path, unreadable);
  return kept && kept->header.claims.score > score;
}

bool ReplayKeeper::write(const std::string& path, const std::string& text) {
  if (!files::write_and_rename(path, text.data(), text.size(), files::Place::kReplace)) {
    tell_(tr("cannot keep the game's replay %1: %2", {path, why_not_saved(path)}));

    return false;
  }
  return true;
}

void ReplayKeeper::told_saved(const std::string& path) {
  // The page takes the file on to its storage, and says so itself when that refuses it.
  if (saved_) {
    saved_(path);
  } else {
    dos_file_saved(path.c_str());
  }
}

void ReplayKeeper::drop_oldest(const std::string& recent, const std::string& latest) {
  // Killed saves leave temporary files under names of their own, which no later save of the
  // same name would clear: each game's name is new.
  files::remove_stale_saves(recent, is_kept_name);
  // The order they were kept in, which their names (from the emulated clock) need not tell;
  // the one just kept is the newest whatever its time says.
  struct Kept {
    fs::file_time_type when;
    std::string name;
  };
  std::vector<Kept> older;
  std::error_code failed;
  for (fs::directory_iterator entry(recent, failed), end; !failed && entry != end;
       entry.increment(failed)) {
    const std::string name = entry->path().filename().string();
    std::error_code unreadable;
    if (name == latest || !is_kept_name(name) || !entry->is_regular_file(unreadable) ||
        entry->is_symlink(unreadable)) {
      continue;
    }
    const auto when = entry->last_write_time(unreadable);
    if (!unreadable) older.push_back({when, name});
  }
  std::sort(older.begin(), older.end(), [](const Kept& a, const Kept& b) {
    return a.when != b.when ? a.when < b.when : a.name < b.name;
  });
  for (std::size_t i = 0; i + kRecentReplays < older.size() + 1; ++i) {
    fs::remove(recent + "/" + older[i].name, failed);
  }
}

}  // namespace host
