// The score: its growth per frame and per round, the best-score file and the results screen.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "dos/dos_services.h"
#include "extended.h"
#include "game.h"
#include "game_facts.h"

namespace {

constexpr const char* kScoreFile = BEST_SCORE_FILE;
// "スコアファイルを生成できませんでした\n"
constexpr const char* kCannotCreate =
    "\x83\x58\x83\x52\x83\x41\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x90\xB6\x90\xAC\x82\xC5"
    "\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\n";

// The file's text for a score: what "%lf" prints, always with a '.' as the decimal point,
// whatever the C library's locale makes of it.
std::string score_text(double value) {
  char formatted[400];  // the widest double in %f takes 317 characters
  std::snprintf(formatted, sizeof formatted, "%f", value);
  const std::string text = formatted;
  const std::string point = localeconv()->decimal_point;
  const auto at = text.find(point);
  if (point == "." || at == std::string::npos) return text;
  return text.substr(0, at) + "." + text.substr(at + point.size());
}

// The number the game reads from the file's text; false when it holds none or no finite one.
bool read_score(const std::string& text, double& value) {
  return read_score_number(text.data(), text.size(), value);
}

// Anything that is no number counts as the default best score.
double parse_score(const std::string& text) {
  double value = 0.0;
  return read_score(text, value) ? value : DEFAULT_HIGH_SCORE;
}

// The file as load_high_score reads it; false when it cannot be read.
bool read_best(double& best) {
  std::string text;
  if (!dos_read_file(kScoreFile, SCORE_FILE_READ_LIMIT, DosRead::kStart, text)) return false;
  best = parse_score(text);
  return true;
}

// Judged again under the save's lock: another game sharing the file may have saved a better
// best since this one read it, and that one stays. A file that holds no number is kept aside.
DosVerdict judge_saved_best(const std::string& old_content) {
  double best = 0.0;
  if (!read_score(old_content, best)) return DosVerdict::kSetAside;
  return score < best ? DosVerdict::kKeep : DosVerdict::kReplace;
}

// The results just shown, a new showing; the round is the one the status line showed.
void note_results(std::int32_t shown_score, bool new_best, bool saved) {
  game_results.showings += 1;
  game_results.on_screen = true;
  game_results.score = shown_score;
  game_results.round = status_round;
  game_results.high_score = new_best;
  game_results.saved = saved;
}

}  // namespace

std::int32_t display_value(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0) return INT32_MAX;
  if (value <= -2147483649.0) return INT32_MIN;
  return static_cast<std::int32_t>(value);  // truncates toward zero
}

double high_score_from(const char* text, std::size_t size) {
  return parse_score(std::string(text, std::min(size, SCORE_FILE_READ_LIMIT)));
}

void load_high_score() {
  if (read_best(high_score)) return;
  // Created whole or not at all, and only where no file is: one that exists but cannot be
  // read keeps the player's best untouched.
  high_score = DEFAULT_HIGH_SCORE;
  const std::string text = score_text(high_score);
  if (dos_create_file(kScoreFile, text.data(), text.size())) return;
  // A second game started at the same moment may have made it first: its file serves.
  if (read_best(high_score)) return;
  dos_printf("%s", kCannotCreate);
  quit_game();
}

// The ball term uses last_ball, one less than the balls on the field: one ball adds nothing.
void accrue_score() { score = accrued_score(score, last_ball, round_no); }

// round_no already holds the round just begun.
void add_round_bonus() { score = bonus_score(round_no, score); }

void show_results() {
  con_locate(33, 8);
  dos_printf("----GAME OVER----");
  con_locate(31, 10);
  // The final frame's page: the field as it stood at the hit stays behind the texts.
  outp(PORT_DISPLAY_PAGE, static_cast<std::uint8_t>(1 - draw_page));
  dos_printf("Your Score is %7ld.", static_cast<long>(display_value(score)));
  con_locate(31, 12);
  dos_printf("High Score is %7ld.", static_cast<long>(display_value(high_score)));
  const bool new_best = !(score < high_score);  // an equal score is a new best too
  bool saved = false;
  if (new_best) {
    con_locate(31, 12);
    dos_printf("You got HIGH SCORE !!   ");
    // Replaced as a whole or not at all: a failed save leaves the old file and best score.
    // Compared again under the save's lock, so a better best that another game saved
    // meanwhile stays (this game's screen is the same either way).
    const std::string text = score_text(score);
    if (dos_replace_file_if(kScoreFile, text.data(), text.size(), SCORE_FILE_READ_LIMIT,
                            judge_saved_best)) {
      high_score = score;
      saved = true;
    } else {
      con_locate(30, 23);
      dos_printf("Can't save HIGH SCORE !!");
    }
  }
  con_locate(29, 15);
  dos_printf("[LEFT Click].... Once more");
  con_locate(29, 16);
  dos_printf("[RIGHT Click]... Game End");
  note_results(display_value(score), new_best, saved);
}
