/*
 * Keeps ranked games on disk until they are dealt with. put_in_outbox writes a replay and its
 * sidecar, waiting_games reads back the pairs meant for one server, and then take_out deletes a
 * pair or set_aside moves it into a subfolder. The files themselves are the only state, so the
 * order in which they are written and removed matters: a replay counts as waiting only while its
 * sidecar exists.
 */
#include "ranked/outbox.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "files/durable_file.h"
#include "run/save_failure.h"
#include "text/terminal_text.h"
#include "text/whole_number.h"
#include "text/words.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kReplaySuffix = ".pemi2replay";
constexpr std::size_t kLongestSidecar = 2048;

// Returns the path unchanged when it lacks the suffix, which waiting_games uses as its test for a
// sidecar. A path that is nothing but the suffix also comes back whole, so a stem is never empty
// unless the path was.
std::string stem_of(const std::string& path, const std::string& suffix) {
  return path.size() > suffix.size() &&
                 path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0
             ? path.substr(0, path.size() - suffix.size())
             : path;
}

bool write_whole(const std::string& path, const std::string& text, std::string& problem) {
  if (files::write_and_rename(path, text.data(), text.size(), files::Place::kReplace)) return true;
  problem = tr("cannot write %1: %2", {terminal_safe(path), why_not_saved(path)});
  return false;
}

}  // namespace

// parse_sidecar must be able to read this back. It skips the two '#' lines and takes the words in
// any order, splitting each line at its first space.
std::string format_sidecar(const RunTicket& run, unsigned long long game) {
  return "# a ranked game's replay waiting for the score server; pemi2 sends it at its next\n"
         "# start with a server set, or: pemi2 --submit=<the replay beside this file>\n"
         "server " +
         run.server + "\nrun " + run.run + "\nkind " + run.kind + "\ntime " +
         std::to_string(run.time) + "\nexpires " + run.expires + "\ngame " + std::to_string(game) +
         "\n";
}

// Stops at the first known word whose value is unusable. When a word is repeated the last value
// stays. Server, run, time and game are required; kind and expires may be missing, and a run
// without an expiry never counts as expired in run_expired.
std::optional<WaitingGame> parse_sidecar(const std::string& text, const std::string& where,
                                         std::string& problem) {
  WaitingGame waiting;
  std::istringstream in(text);
  bool has_time = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    // Everything after the first space belongs to the value, further spaces included. A word alone
    // on its line gets an empty value, which the checks for server, run, kind, time and game
    // refuse.
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    bool taken = true;
    if (word == "server") {
      waiting.run.server = value;
      taken = server_url_problem(value).empty();
    } else if (word == "run") {
      waiting.run.run = value;
      taken = is_server_id(value);
    } else if (word == "kind") {
      waiting.run.kind = value;
      taken = value == "free" || value == "daily";
    } else if (word == "time") {
      const auto time = parse_whole_number(value, Sign::kAllowed);
      // A time of 0 is a valid value, so its presence needs a flag of its own. A game of 0 is
      // refused, so there 0 can stand for "not given".
      taken = has_time = time.has_value();
      if (time) waiting.run.time = static_cast<long>(*time);
    } else if (word == "expires") {
      waiting.run.expires = value;
    } else if (word == "game") {
      const auto game = parse_whole_number(value, Sign::kNone);
      taken = game && *game > 0;
      if (game) waiting.game = static_cast<unsigned long long>(*game);
    }  // a word of a later version is passed over
    if (!taken) {
      problem = tr("%1 line %2: no %3 this program can use",
                   {terminal_safe(where), std::to_string(number), terminal_safe(word)});
      return std::nullopt;
    }
  }
  if (waiting.run.server.empty() || waiting.run.run.empty() || !has_time || waiting.game == 0) {
    problem = tr("%1 does not name its server, run, time and game", {terminal_safe(where)});
    return std::nullopt;
  }
  return waiting;
}

// A path without the replay suffix keeps its whole name: "a.bin" becomes "a.bin.pemi2send", while
// "a.pemi2replay" becomes "a.pemi2send".
std::string sidecar_of(const std::string& replay_path) {
  return stem_of(replay_path, kReplaySuffix) + kSidecarSuffix;
}

std::optional<WaitingGame> read_sidecar(const std::string& replay_path, std::string& problem) {
  const std::string path = sidecar_of(replay_path);
  std::string text;
  if (!files::read_bounded(path, kLongestSidecar, files::ReadPart::kWhole, text)) {
    // A missing sidecar leaves `problem` as the caller passed it, so a caller that tells "none"
    // from "unreadable" must pass an empty string.
    if (errno != ENOENT) {
      problem = tr("cannot read %1: %2", {terminal_safe(path), std::strerror(errno)});
    }
    return std::nullopt;
  }
  auto waiting = parse_sidecar(text, path, problem);
  if (waiting) {
    // The sidecar's text holds no paths, so they are filled in here from where it was found.
    waiting->replay_path = replay_path;
    waiting->sidecar_path = path;
  }
  return waiting;
}

std::optional<WaitingGame> put_in_outbox(const std::string& folder, const RunTicket& run,
                                         const Replay& replay, std::string& problem) {
  const std::string outbox = folder + "/" + kOutboxFolder;
  std::error_code error;
  fs::create_directories(outbox, error);
  if (error) {
    problem = tr("cannot make %1: %2", {terminal_safe(outbox), error.message()});
    return std::nullopt;
  }
  WaitingGame waiting;
  waiting.run = run;
  waiting.game = replay.header.claims.game;
  // The name comes from the run and the game number alone, so putting the same game in again leads
  // to the same two paths.
  const std::string stem = outbox + "/" + run.run + "-game-" + std::to_string(waiting.game);
  waiting.replay_path = stem + kReplaySuffix;
  waiting.sidecar_path = stem + kSidecarSuffix;
  if (!write_whole(waiting.replay_path, format_replay(replay), problem)) return std::nullopt;
  if (!write_whole(waiting.sidecar_path, format_sidecar(run, waiting.game), problem)) {
    // Without its sidecar the replay would lie in the outbox unseen by waiting_games, so it is
    // removed again. `problem` already holds the reason for the failed write, and the outcome of
    // this removal is not reported.
    fs::remove(waiting.replay_path, error);
    return std::nullopt;
  }
  return waiting;
}

std::vector<WaitingGame> waiting_games(const std::string& folder, const std::string& server,
                                       std::vector<std::string>& problems) {
  std::vector<WaitingGame> games;
  const std::string outbox = folder + "/" + kOutboxFolder;
  std::error_code error;
  // A missing outbox sets `error` at once, so the result is an empty list with no problem told.
  // The scan does not enter subfolders, so games moved by set_aside are not found again.
  for (fs::directory_iterator entry(outbox, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string path = entry->path().string();
    std::error_code unreadable;
    if (path.size() < std::strlen(kSidecarSuffix) || stem_of(path, kSidecarSuffix) == path ||
        !entry->is_regular_file(unreadable)) {
      continue;
    }
    const std::string replay = stem_of(path, kSidecarSuffix) + kReplaySuffix;
    std::string problem;
    auto waiting = read_sidecar(replay, problem);
    if (!waiting) {
      // An empty problem means the sidecar vanished after it was listed, so there is nothing to
      // tell.
      if (!problem.empty()) problems.push_back(tr("%1; it waits in the outbox", {problem}));
      continue;
    }
    if (!fs::is_regular_file(replay, unreadable)) {
      problems.push_back(
          tr("%1 has no replay beside it; it waits in the outbox", {terminal_safe(path)}));
      continue;
    }
    // Both sides lose their trailing slashes first, so an address with and without one counts as
    // the same server. Games for another server are passed over without a problem.
    if (server_base(waiting->run.server) == server_base(server)) games.push_back(*waiting);
  }
  // Directory order is unspecified, so the list is sorted by run id and then by game number.
  // Comparing numbers puts game 2 before game 10, which sorting by file name would reverse.
  std::sort(games.begin(), games.end(), [](const WaitingGame& a, const WaitingGame& b) {
    return a.run.run != b.run.run ? a.run.run < b.run.run : a.game < b.game;
  });
  return games;
}

void take_out(const WaitingGame& game) {
  if (game.sidecar_path.empty()) return;  // the player's own file, sent as it is
  std::error_code ignored;
  // The sidecar first: a replay left without one is never sent twice.
  fs::remove(game.sidecar_path, ignored);
  fs::remove(game.replay_path, ignored);
}

std::optional<std::string> set_aside(const WaitingGame& game, const std::string& where,
                                     std::string& problem) {
  if (game.sidecar_path.empty()) {
    problem = tr("it stays where it is");
    return std::nullopt;
  }
  // The target folder lies inside the one that holds the replay, so for a game in the outbox it is
  // a subfolder of the outbox.
  const fs::path folder = fs::path(game.replay_path).parent_path() / where;
  std::error_code error;
  fs::create_directories(folder, error);
  const fs::path replay = folder / fs::path(game.replay_path).filename();
  // Each step runs only if the one before left `error` clear, so the message below carries the
  // first failure.
  if (!error) fs::rename(game.replay_path, replay, error);
  if (!error) fs::rename(game.sidecar_path, folder / fs::path(game.sidecar_path).filename(), error);
  if (error) {
    problem = tr("cannot move %1 aside: %2", {terminal_safe(game.replay_path), error.message()});

    return std::nullopt;
  }
  // `game` is const and keeps its old paths; a caller that wants to name the moved replay needs
  // this result.
  return replay.string();
}

}  // namespace host
