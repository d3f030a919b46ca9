#include "replay/replay_recorder.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "dos/dos_services.h"
#include "machine/machine.h"
#include "picture/picture.h"
#include "run/crc32.h"

namespace host {
namespace {

constexpr int kStatusRow = 0, kGameOverRow = 8, kScoreRow = 10, kBestRow = 12, kSaveRow = 23;
constexpr std::size_t kBestFileRead = 64 * 1024;    // what the game reads of it at most
constexpr std::size_t kLargestPicture = 16u << 20;  // far above any 640 x 400 Pi file

// The whole number after `label` in `row`; nothing where it is not there.
std::optional<long> number_after(const std::string& row, const std::string& label) {
  const auto at = row.find(label);
  if (at == std::string::npos) return std::nullopt;
  const char* start = row.c_str() + at + label.size();
  char* end = nullptr;
  const long value = std::strtol(start, &end, 10);
  if (end == start) return std::nullopt;
  return value;
}

// The best score file's number as the game reads it, or "none".
std::string best_in_file() {
  std::string bytes;
  return dos_read_file("PEMI2.DAT", kBestFileRead, DosRead::kStart, bytes) ? best_score_text(bytes)
                                                                           : "none";
}

bool shows_game_over(const pc98::Machine& machine) {
  return pc98::text_row_utf8(machine.text, kGameOverRow).find("----GAME OVER----") !=
         std::string::npos;
}

}  // namespace

std::optional<ShownResult> read_results(const pc98::Machine& machine) {
  if (!shows_game_over(machine)) return std::nullopt;
  const auto score = number_after(pc98::text_row_utf8(machine.text, kScoreRow), "Your Score is");
  const auto round = number_after(pc98::text_row_utf8(machine.text, kStatusRow), "Round");
  if (!score || !round) return std::nullopt;
  const bool best =
      pc98::text_row_utf8(machine.text, kBestRow).find("You got HIGH SCORE") != std::string::npos &&
      pc98::text_row_utf8(machine.text, kSaveRow).find("Can't save") == std::string::npos;
  return ShownResult{*score, static_cast<int>(*round), best};
}

// Whether the best score file holds the game's score, as far as the screen tells it: another
// game that shares the file may have saved a better one meanwhile, which this game's save then
// kept, though its screen still says it got the high score. The screen shows the score's whole
// part, the file its value rounded to six decimals, so the game's own file holds at most the
// shown number plus one (143.9999996 is shown as 143 and saved as 144.000000).
bool best_file_holds(long shown_score) {
  const std::string text = best_in_file();
  if (text == "none") return false;
  const double kept = std::strtod(text.c_str(), nullptr);
  const double highest_own = static_cast<double>(shown_score) + (shown_score >= 0 ? 1.0 : 0.0);
  return kept <= highest_own;
}

void ReplayRecorder::begin(long start_time) {
  header_.version = PEMI2_VERSION;
  header_.best = best_in_file();
  std::string bytes;
  if (dos_read_file("qx2.pi", kLargestPicture, DosRead::kWhole, bytes)) {
    header_.picture =
        crc32_update(0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  started_.time = start_time;
}

std::optional<ReplayRecorder::EndedGame> ReplayRecorder::observe(const pc98::Machine& machine) {
  const std::string& line = frame_log_.line(machine);
  log_crc_ =
      crc32_update(log_crc_, reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  if (machine.text.generation() == text_generation_) return std::nullopt;
  text_generation_ = machine.text.generation();
  // The text changes at every blank of play (the status line), the results' row seldom.
  static_assert(std::has_unique_object_representations_v<pc98::TextCell>);
  const auto& row = machine.text.row_cells(kGameOverRow);
  if (!game_over_known_ || std::memcmp(row.data(), game_over_cells_.data(), sizeof row) != 0) {
    game_over_cells_ = row;
    game_over_known_ = true;
    game_over_shown_ = shows_game_over(machine);
  }
  const auto shown = game_over_shown_ ? read_results(machine) : std::nullopt;
  const bool was_at_results = at_results_;
  at_results_ = shown.has_value();
  if (!shown || was_at_results) return std::nullopt;
  ++games_;
  Replay replay;
  replay.header = header_;
  replay.header.claims = {games_, shown->score, shown->round, machine.clock.vblank(), log_crc_};
  replay.script = started_;
  replay.script.events = events_;
  // A last line that changes nothing: the replay's input lasts until the results are shown.
  replay.script.events.push_back({machine.clock.vblank(), 0, 0, machine.mouse.buttons()});
  return EndedGame{std::move(replay), shown->new_best && best_file_holds(shown->score)};
}

}  // namespace host
