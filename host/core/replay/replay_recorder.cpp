#include "replay/replay_recorder.h"

#include "dos/dos_services.h"
#include "game_facts.h"
#include "machine/machine.h"
#include "replay/best_score_file.h"
#include "run/crc32.h"

namespace host {
namespace {

constexpr std::size_t kLargestPicture = 16u << 20;  // far above any 640 x 400 Pi file

// The best score file's number as the game reads it, or "none".
std::string best_in_file() {
  std::string bytes;
  return read_best_file(bytes) ? best_score_text(bytes) : "none";
}

}  // namespace

void ReplayRecorder::begin(long start_time) {
  header_.version = PEMI2_VERSION;
  header_.best = best_in_file();
  std::string bytes;
  if (dos_read_file(TITLE_PICTURE_FILE, kLargestPicture, DosRead::kWhole, bytes)) {
    header_.picture =
        crc32_update(0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  started_.time = start_time;
  showings_seen_ = shown_results().showings;
}

std::optional<ReplayRecorder::EndedGame> ReplayRecorder::observe(const pc98::Machine& machine) {
  const std::string& line = frame_log_.line(machine);
  log_crc_ =
      crc32_update(log_crc_, reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  const GameResults& results = shown_results();
  at_results_ = results.on_screen;
  if (results.showings == showings_seen_) return std::nullopt;
  showings_seen_ = results.showings;
  // Left before any blank showed them (the button held from the game into the results): no
  // blank's line shows this game's end, so no replay can claim one.
  if (!results.on_screen) return std::nullopt;
  ++games_;
  Replay replay;
  replay.header = header_;
  replay.header.claims = {games_, results.score, results.round, machine.clock.vblank(), log_crc_};
  replay.script = started_;
  replay.script.events = events_;
  // A last line that changes nothing: the replay's input lasts until the results are shown.
  replay.script.events.push_back({machine.clock.vblank(), 0, 0, machine.mouse.buttons()});
  // The results say it is the best score and its save did not fail; the file must still hold
  // it, not a better one that another game sharing the file saved meanwhile.
  const bool new_best = results.high_score && results.saved && best_file_holds(results.score);
  return EndedGame{std::move(replay), new_best};
}

}  // namespace host
