// The game's folder, every system's flow: the choice, the help's sentence, and the move into
// the folder with the files the options name turned into paths from where the program began;
// the player's own folder reads the installed title picture where it lies.
#include "game_folder.h"

#include <string>

#include "dos/dos_host_hooks.h"
#include "files/durable_file.h"
#include "game_facts.h"
#include "game_folder_system.h"
#include "text/words.h"

namespace host {
namespace {

bool same_ignoring_case(const std::string& a, const char* b) {
  std::size_t at = 0;
  for (; at < a.size() && b[at]; ++at) {
    char ca = a[at], cb = b[at];
    if (ca >= 'a' && ca <= 'z') ca = static_cast<char>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = static_cast<char>(cb - 'a' + 'A');
    if (ca != cb) return false;
  }
  return at == a.size() && !b[at];
}

// A folder as the user is told of it: from `start` (unless empty), without "." or "..".
std::string shown(const std::string& start, const std::string& folder) {
  return normal_path(start.empty() ? folder : from_start(start, folder));
}

}  // namespace

bool holds_entry(const std::string& directory, const char* name) {
  for (const std::string& entry : files::folder_entries(directory)) {
    if (same_ignoring_case(entry, name)) return true;
  }
  return false;
}

std::optional<GameFolder> choose_game_folder(const FolderFacts& facts, std::string& error) {
  if (!facts.named.empty()) return GameFolder{FolderKind::kNamed, facts.named};
  // A headless run is a script's, a test's or a bot's: the player's own best is not its to
  // create or replace.
  if (facts.here_has_game_file || facts.headless) return GameFolder{FolderKind::kHere, {}};
  std::string own = own_game_folder(facts);
  if (!own.empty()) return GameFolder{FolderKind::kOwn, std::move(own)};
  error =
      tr("no folder to play in: neither the current folder holds qx2.pi or PEMI2.DAT, nor "
         "is there %1 (give --data-dir=DIR)",
         {no_own_folder()});

  return std::nullopt;
}

bool holds_game_file(const std::string& directory) {
  return holds_entry(directory, TITLE_PICTURE_FILE) || holds_entry(directory, BEST_SCORE_FILE);
}

std::string from_start(const std::string& start, const std::string& path) {
  if (path.empty() || path == "-" || is_absolute_path(path)) return path;
  return joined_path(start, path);
}

std::string game_folder_for_help(const Options& options) {
  std::string error;
  const auto folder = choose_game_folder(facts_here(options), error);
  if (!folder) return tr("Started here, it would not play: %1.", {error});
  if (folder->kind == FolderKind::kHere) return tr("Started here, it plays in the current folder.");
  std::string why;
  return tr("Started here, it plays in %1.", {shown(current_folder(why), folder->path)});
}

std::optional<std::string> enter_game_folder(Options& options, const std::string& installed_data,
                                             std::string& error) {
  const auto folder = choose_game_folder(facts_here(options), error);
  if (!folder) return std::nullopt;
  // Only the player's own folder reads the installed picture, in place, while it holds none
  // of its own: a named folder (a watched replay's scratch one among them) plays with
  // exactly what it holds.
  dos_set_installed_file(TITLE_PICTURE_FILE, folder->kind == FolderKind::kOwn
                                                 ? installed_picture(installed_data)
                                                 : std::string());
  if (folder->kind == FolderKind::kHere) return std::string();
  if (!make_game_folder(folder->path, error)) return std::nullopt;
  const std::string taken =
      folder->kind == FolderKind::kOwn ? take_over_left_best(folder->path) : std::string();
  if (same_folder(folder->path, ".")) return taken;

  std::string why;
  const std::string start = current_folder(why);
  if (start.empty()) {
    error = tr("cannot tell the current folder (%1), so cannot move to %2", {why, folder->path});
    return std::nullopt;
  }
  for (std::string* path : {&options.input_path, &options.frame_log_path, &options.record_path,
                            &options.make_replay_path, &options.verify_path, &options.watch_path}) {
    *path = from_start(start, *path);
  }
  for (Screenshot& shot : options.screenshots) shot.path = from_start(start, shot.path);
  const std::string where = shown(start, folder->path);
  if (!enter_folder(folder->path, error)) return std::nullopt;
  return taken.empty() ? tr("playing in %1", {where}) : tr("playing in %1; %2", {where, taken});
}

}  // namespace host
