// What the clients of the score server keep of a ranked run and say of its games, with no
// network here: the server's address checked, the run a replay belongs to, a game's verdict
// and the one line each step shows the player ("sent", "12th of 340 today", a refusal).
#pragma once

#include <optional>
#include <string>

namespace host {

// Why `url` names no score server ("" when it does: http:// or https://, a host, no user,
// no spaces, query, fragment or control characters), in words that name it safely.
std::string server_url_problem(const std::string& url);
// `url` without the slashes it ends with, so that the API's paths follow it.
std::string server_base(const std::string& url);

// A run the server dealt: its games are ranked only with its clock.
struct RunTicket {
  std::string server;   // the base URL it was taken from
  std::string run;      // the server's id: 22 base64url characters
  std::string kind;     // "free" or "daily"
  long time = 0;        // the replay's time line, seconds since 1970
  std::string expires;  // RFC 3339 UTC, as the server gave it
  bool operator==(const RunTicket&) const = default;
};

// Whether `id` may be a run's or a game's id: 1 to 64 characters of [A-Za-z0-9_-], so that it
// goes into a path as it is.
bool is_server_id(const std::string& id);

// "2027-01-04T11:00:00Z" (fractions of a second and an offset of +00:00 taken too) as seconds
// since 1970; nothing for another form.
std::optional<long long> parse_utc_time(const std::string& text);
// Whether the run has expired at `now` (seconds since 1970); a time that cannot be read
// has not, so that the server decides.
bool run_expired(const RunTicket& run, long long now);

// What the server says of a game it was sent.
struct GameVerdict {
  std::string status;  // "queued", "verified" or "refused"
  std::string reason;  // a refusal's
  std::optional<long> score, rank, of;
  std::optional<int> round;
  std::string table;  // "all" or "daily/YYYY-MM-DD"
};

// 1st, 2nd, 3rd, 4th, 11th, 12th, 13th, 21st, 101st, 111th...
std::string ordinal(long n);
// The line that tells game `game`'s verdict: "game 2: 12th of 340 today (score 1200)",
// "game 2 refused: <reason>", "game 2 waits for the server's check".
std::string verdict_line(unsigned long long game, const GameVerdict& verdict);
// The line for a game the server would not take at all: its HTTP status and error.
std::string refusal_line(unsigned long long game, long http_status, const std::string& error);

}  // namespace host
