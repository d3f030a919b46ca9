// The score: its growth per frame and per round, the best-score file and the results screen.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos/dos_services.h"
#include "extended.h"
#include "game.h"

namespace {

constexpr const char* kScoreFile = "PEMI2.DAT";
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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of digits at `text[at]`.
std::size_t digits_at(const std::string& text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && is_digit(text[end])) ++end;
  return end - at;
}

// The decimal number that "%lf" takes from the start of `text`: white space skipped, then a
// sign, digits with an optional fraction and an optional exponent; the rest is ignored.
// Anything else, or a value that is not finite, counts as the default best score.
double parse_score(const std::string& text) {
  std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
  if (at == std::string::npos) return DEFAULT_HIGH_SCORE;
  std::string number;
  if (text[at] == '+' || text[at] == '-') number += text[at++];
  const std::size_t whole = digits_at(text, at);
  number += text.substr(at, whole);
  at += whole;
  std::size_t fraction = 0;
  if (at < text.size() && text[at] == '.') {
    fraction = digits_at(text, at + 1);
    number += localeconv()->decimal_point;  // what strtod expects in the current locale
    number += text.substr(at + 1, fraction);
    at += 1 + fraction;
  }
  if (whole + fraction == 0) return DEFAULT_HIGH_SCORE;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t sign = at + 1;
    if (sign < text.size() && (text[sign] == '+' || text[sign] == '-')) ++sign;
    const std::size_t exponent = digits_at(text, sign);
    if (exponent > 0) {
      number += 'e';
      number.append(text, at + 1, sign + exponent - at - 1);
    }
  }
  const double value = std::strtod(number.c_str(), nullptr);
  return std::isfinite(value) ? value : DEFAULT_HIGH_SCORE;
}

std::string read_start(std::FILE* file) {
  std::string text(SCORE_FILE_WINDOW, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), file));
  return text;
}

}  // namespace

std::int32_t display_value(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0) return INT32_MAX;
  if (value <= -2147483649.0) return INT32_MIN;
  return static_cast<std::int32_t>(value);  // truncates toward zero
}

double high_score_from(const char* text, std::size_t size) {
  return parse_score(std::string(text, std::min(size, SCORE_FILE_WINDOW)));
}

void load_high_score() {
  if (std::FILE* file = dos_fopen(kScoreFile, "r")) {
    const std::string start = read_start(file);
    high_score = high_score_from(start.data(), start.size());
    std::fclose(file);
    return;
  }
  // Created whole or not at all, and only where no file is: one that exists but cannot be
  // read keeps the player's best untouched.
  high_score = DEFAULT_HIGH_SCORE;
  const std::string text = score_text(high_score);
  if (!dos_create_file(kScoreFile, text.data(), text.size())) {
    dos_printf("%s", kCannotCreate);
    quit_game();
  }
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
  if (!(score < high_score)) {  // an equal score is a new best too
    con_locate(31, 12);
    dos_printf("You got HIGH SCORE !!   ");
    // Replaced as a whole or not at all: a failed save leaves the old file and best score.
    const std::string text = score_text(score);
    if (dos_replace_file(kScoreFile, text.data(), text.size())) {
      high_score = score;
    } else {
      con_locate(30, 23);
      dos_printf("Can't save HIGH SCORE !!");
    }
  }
  con_locate(29, 15);
  dos_printf("[LEFT Click].... Once more");
  con_locate(29, 16);
  dos_printf("[RIGHT Click]... Game End");
}
