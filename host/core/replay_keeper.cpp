/*
 * Writes a game's replay to disk as a file among the recent games and, for a new best, also as the
 * best file, which has one fixed name. keep() formats the replay once, writes it through write()
 * and trims the recent folder before it announces the new file there. A folder that cannot be made
 * or a file that cannot be written is told to tell_; keep() itself returns nothing.
 */
#include "replay_keeper.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "dos/dos_host_hooks.h"
#include "files/durable_file.h"
#include "save_failure.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSuffix = ".pemi2replay";

// The bare suffix is no replay name, and the size test keeps the subtraction from wrapping on
// short names.
bool is_replay_name(const std::string& name) {
  return name.size() > std::strlen(kSuffix) &&
         name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) == 0;
}

}  // namespace

// The zero-padded fields run from year to second, so for four-digit years the order of names is
// the order of time, which drop_oldest() relies on. Time 0 and game 7 give
// 19700101-000000-game-7.pemi2replay.
std::string recent_replay_name(long when, std::uint64_t game) {
  // The proleptic Gregorian date of a day since 1970, in UTC, the same on every system.
  const long long seconds = when, days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const long long of_day = seconds - days * 86400;
  const long long shifted = days + 719468,
                  era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const long long day_of_era = shifted - era * 146097;
  const long long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const long long day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long long month_index = (5 * day_of_year + 2) / 153;
  const long long day = day_of_year - (153 * month_index + 2) / 5 + 1;
  const long long month = month_index < 10 ? month_index + 3 : month_index - 9;
  const long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  char stamp[128];
  std::snprintf(stamp, sizeof stamp, "%04lld%02lld%02lld-%02lld%02lld%02lld", year, month, day,
                of_day / 3600, of_day / 60 % 60, of_day % 60);
  return std::string(stamp) + "-game-" + std::to_string(game) + kSuffix;
}

ReplayKeeper::ReplayKeeper(std::string folder, Tell tell,
                           std::function<void(const std::string&)> saved)
    : folder_(std::move(folder)), tell_(std::move(tell)), saved_(std::move(saved)) {}

void ReplayKeeper::keep(const Replay& replay, bool new_best, long when) {
  const std::string replays = folder_ + "/replays", recent = replays + "/recent";
  std::error_code failed;
  fs::create_directories(recent, failed);
  if (failed) {
    tell_("cannot keep the game's replay: cannot make " + recent + ": " + failed.message());
    return;
  }
  const std::string text = format_replay(replay);
  const std::string best = replays + "/best.pemi2replay";
  // When the best file cannot be written, the recent copy is still tried.
  if (new_best && write(best, text)) told_saved(best);
  const std::string latest = recent + "/" + recent_replay_name(when, replay.header.claims.game);
  // Old replays are dropped only once the new one is written, so a failed write costs none of
  // them.
  if (write(latest, text)) {
    drop_oldest(recent);  // first, so that the page's storage drops them too
    told_saved(latest);
  }
}

bool ReplayKeeper::write(const std::string& path, const std::string& text) {
  if (!files::write_and_rename(path, text.data(), text.size(), files::Place::kReplace)) {
    tell_("cannot keep the game's replay " + path + ": " + why_not_saved(path));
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

void ReplayKeeper::drop_oldest(const std::string& recent) {
  std::vector<std::string> names;
  std::error_code failed;
  // The error-code forms end the listing on a failure instead of throwing. A partial list can
  // still be trimmed: a name goes only when kRecentReplays later ones were seen.
  for (fs::directory_iterator entry(recent, failed), end; !failed && entry != end;
       entry.increment(failed)) {
    const std::string name = entry->path().filename().string();
    if (is_replay_name(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  // Added to i, not subtracted from the size, which would wrap with few names. Were the limit 10,
  // twelve names would lose the first two.
  for (std::size_t i = 0; i + kRecentReplays < names.size(); ++i) {
    fs::remove(recent + "/" + names[i], failed);
  }
}

}  // namespace host
