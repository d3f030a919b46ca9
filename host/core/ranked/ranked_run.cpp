/*
 * Checks and words what passes between the program and the score server, with no input or output
 * of its own. The first group of functions validates addresses, ids and times, and the outbox
 * relies on it when it reads a sidecar back. The rest turns a verdict or a refusal into one
 * translated line for the player. Text that came from outside goes through terminal_safe before it
 * is put into a message.
 */
#include "ranked/ranked_run.h"

#include <cstdio>

#include "text/terminal_text.h"
#include "text/words.h"

namespace host {
namespace {

// Reads exactly `count` digits, with no sign or blanks, and refuses a range that runs past the
// text. `value` may hold a partial number after a failure. The callers ask for at most 4 digits,
// so the int cannot overflow.
bool digits(const std::string& text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long days_from_civil(int year, int month, int day) {
  // January and February count as the end of the year before, which puts the leap day last.
  // 1970-01-01 becomes year 1969: era 4, year 369 of it, day 306, so 584388 + 135080 - 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long year_of_era = year - era * 400;
  // Months count from March as 0, and the division yields the days before each: 0 for March, 31
  // for April, 61 for May.
  const long long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::string server_url_problem(const std::string& url) {
  std::string shown = "'";  // appended: g++ 12 at -O2 misreads "'" + a temporary
  shown += terminal_safe(url);
  shown += "'";
  // rfind with position 0 tests only the start of the text. The match is case-sensitive, and the
  // result is the length of the prefix to skip.
  const std::size_t scheme = url.rfind("https://", 0) == 0  ? 8
                             : url.rfind("http://", 0) == 0 ? 7
                                                            : 0;
  if (scheme == 0) return tr("a URL that starts with http:// or https://, not %1", {shown});
  for (const char c : url) {
    // char may be signed, so bytes from 0x80 up would compare as negative without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || byte >= 0x80 || c == '?' || c == '#' || c == '\\') {
      return tr("a URL without spaces, queries or fragments, not %1", {shown});
    }
  }
  // With no slash after the host, find gives npos; the count is then still huge and substr stops
  // at the end of the text.
  const std::string host = url.substr(scheme, url.find('/', scheme) - scheme);
  if (host.empty() || host.front() == ':' || host.find('@') != std::string::npos) {
    return tr("a URL that names a host (and no user), not %1", {shown});
  }
  return "";
}

std::string server_base(const std::string& url) {
  const std::size_t end = url.find_last_not_of('/');
  return end == std::string::npos ? "" : url.substr(0, end + 1);
}

bool is_server_id(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    const bool fits = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    if (!fits) return false;
  }
  return true;
}

std::optional<long long> parse_utc_time(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The first test guarantees four characters and the second guarantees 20, so the fixed positions
  // that follow are all within the text.
  if (!digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' ||
      !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != 't') || !digits(text, 11, 2, hour) || text[13] != ':' ||
      !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    int ignored = 0;
    // A fraction is skipped digit by digit and dropped, not rounded, so "11:00:00.9Z" gives the
    // same result as "11:00:00Z".
    for (++at; at < text.size() && digits(text, at, 1, ignored);) ++at;
  }
  const std::string zone = text.substr(at);
  if (zone != "Z" && zone != "z" && zone != "+00:00") return std::nullopt;
  // Second 60 is let through for leap seconds and comes out as second 0 of the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  return days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

bool run_expired(const RunTicket& run, long long now) {
  const auto expires = parse_utc_time(run.expires);
  // The comparison is strict: at the exact second of expiry the run still counts as valid.
  return expires && now > *expires;
}

std::string ordinal(long n) {
  // Each suffix a text of its own: a language with one form for all ("12位") says so.
  const long tens = n % 100, ones = n % 10;
  const std::string number = std::to_string(n);
  // The teens are tested before the last digit: 111 leaves 11 and gives "111th", while 21 falls
  // through to "21st".
  if (tens >= 11 && tens <= 13) return tr("%1th", {number});
  if (ones == 1) return tr("%1st", {number});
  if (ones == 2) return tr("%1nd", {number});
  if (ones == 3) return tr("%1rd", {number});
  return tr("%1th", {number});
}

std::string verdict_line(unsigned long long game, const GameVerdict& verdict) {
  const std::string which = std::to_string(game);
  if (verdict.status == "verified") {
    std::string place = tr("ranked");
    // A place is shown only when both the rank and the total are known; otherwise the line just
    // says "ranked".
    if (verdict.rank && verdict.of) {
      const std::string rank = ordinal(*verdict.rank), of = std::to_string(*verdict.of);
      place = verdict.table.rfind("daily/", 0) == 0 ? tr("%1 of %2 today", {rank, of})
                                                    : tr("%1 of %2", {rank, of});
    }
    if (!verdict.score) return tr("game %1: %2", {which, place});
    return tr("game %1: %2 (score %3)", {which, place, std::to_string(*verdict.score)});
  }
  if (verdict.status == "refused") {
    return tr(
        "game %1 refused: %2",
        {which, terminal_safe(verdict.reason.empty() ? tr("no reason given") : verdict.reason)});
  }
  // Any status other than "verified" or "refused" ends here, including one this program does not
  // know.
  return tr("game %1 waits for the server's check", {which});
}

std::string refusal_line(unsigned long long game, long http_status, const std::string& error) {
  return tr("game %1 refused (%2): %3",
            {std::to_string(game), std::to_string(http_status),
             terminal_safe(error.empty() ? tr("no reason given") : error)});
}

}  // namespace host
