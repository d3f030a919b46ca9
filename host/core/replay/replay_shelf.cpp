/*
 * Lists the kept replays of a folder and words them for display. kept_replays tries the best
 * replay, then scans recent/ and sorts what it found by file time. Both go through shelve, which
 * loads a replay and either fills a Found or adds a line to the shelf's unreadable list. The file
 * time serves only for sorting and is dropped from the result.
 */
#include "replay/replay_shelf.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "machine/vblank_clock.h"
#include "replay/utc_calendar.h"
#include "text/words.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSuffix = ".pemi2replay";

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Found {
  ShelvedReplay replay;
  fs::file_time_type kept;
};

// The replay at `path`, or a line for `unreadable` when there is none to list.
bool shelve(const fs::path& path, bool best, Shelf& shelf, Found& found) {
  std::string error;
  const auto replay = load_replay(path.string(), error);
  if (!replay) {
    shelf.unreadable.push_back(error);
    return false;
  }
  std::error_code unknown;
  // On an error this gives the earliest file time, so such a replay is still listed, after those
  // whose time is known.
  found.kept = fs::last_write_time(path, unknown);
  const ReplayClaims& claims = replay->header.claims;
  found.replay = {path.string(), best, replay_played(*replay), claims.score, claims.round};
  return true;
}

}  // namespace

Shelf kept_replays(const std::string& folder) {
  Shelf shelf;
  const fs::path replays = fs::path(folder) / "replays";
  std::error_code failed;
  // Used again for each file: shelve sets both members before it returns true, so nothing is left
  // over from the file before.
  Found found;
  const fs::path best = replays / "best.pemi2replay";
  if (fs::is_regular_file(best, failed) && shelve(best, true, shelf, found)) {
    shelf.replays.push_back(found.replay);
  }
  std::vector<Found> recent;
  // Without a recent/ folder the iterator sets `failed`, the loop does not run, and the list holds
  // at most the best replay.
  for (fs::directory_iterator entry(replays / "recent", failed), end; !failed && entry != end;
       entry.increment(failed)) {
    std::error_code unreadable;
    // The suffix alone decides here, so a player's own replay put in recent/ under another name is
    // listed too.
    if (!ends_with(entry->path().filename().string(), kSuffix) ||
        !entry->is_regular_file(unreadable)) {
      continue;
    }
    if (shelve(entry->path(), false, shelf, found)) recent.push_back(found);
  }
  std::sort(recent.begin(), recent.end(), [](const Found& a, const Found& b) {
    return a.kept != b.kept ? a.kept > b.kept : a.replay.path > b.replay.path;
  });
  for (const Found& each : recent) shelf.replays.push_back(each.replay);
  return shelf;
}

long long replay_played(const Replay& replay) {
  const double seconds = static_cast<double>(replay.header.claims.end) / pc98::kRefreshHz;
  // A script without a time counts from 0, so its game is dated to 1970.
  return static_cast<long long>(replay.script.time.value_or(0)) +
         static_cast<long long>(std::floor(seconds));
}

std::string replay_band(const Replay& replay) {
  const ReplayClaims& claims = replay.header.claims;
  return tr(
      "Replay: %1 in round %2, played %3",
      {std::to_string(claims.score), std::to_string(claims.round), utc_day(replay_played(replay))});
}

std::string shelf_row(const ShelvedReplay& replay) {
  // Both labels are padded to eight characters, so that the days line up.
  std::string row = replay.best ? "best    " : "recent  ";
  row += utc_day(replay.played) + "  " + describe_result(replay.score, replay.round);
  return row + "  " + replay.path;
}

}  // namespace host
