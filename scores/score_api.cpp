/*
 * Answers the score server's HTTP requests: the JSON API, the HTML tables and the files of the
 * game's page. handle() wraps route() and turns store failures into 503 answers; route() takes a
 * rate token for the address, then picks the handler by path and method. A client is dealt a run
 * and later submits a replay, which is checked against that run and queued; game_status() reads
 * from the store what became of it. The parsing helpers share a convention: an empty result means
 * that the `failure` passed in holds the answer to send.
 */
#include "score_api.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "html_page.h"
#include "page_files.h"
#include "player_identity.h"
#include "random_ids.h"
#include "replay/replay_file.h"
#include "server_log.h"
#include "server_metrics.h"
#include "utc_time.h"

namespace scores {
namespace {

using nlohmann::json;

std::string dump(const json& value) {
  // Bytes that are not UTF-8 are replaced; by default the library throws on them, and a stray byte
  // in a message would cost the whole answer.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

Response reply(int status, const json& body) {
  return Response::of(status, "application/json", dump(body));
}

Response error(int status, const std::string& message) {
  return reply(status, {{"error", message}});
}

// The wait is given twice, in words for a person and in Retry-After for a program.
Response too_many(long retry_after) {
  auto response =
      error(429, "too many requests; try again in " + std::to_string(retry_after) + " s");
  response.headers.push_back({"Retry-After", std::to_string(retry_after)});
  return response;
}

// The body as a JSON object, or the 400 that says why not.
std::optional<json> object_body(const Request& request, Response& failure) {
  // Parsing alone is not enough: a body such as [1] or 7 is valid JSON, but has no fields to look
  // up.
  try {
    auto body = json::parse(request.body);
    if (body.is_object()) return body;
    failure = error(400, "the body is JSON but not an object");
  } catch (const json::parse_error& e) {
    failure = error(400, "the body is not JSON (at byte " + std::to_string(e.byte) + ")");
  }
  return std::nullopt;
}

// A string field, or the 400 that says why not.
std::optional<std::string> text_field(const json& body, const char* name, Response& failure) {
  const auto found = body.find(name);
  if (found == body.end()) {
    failure = error(400, std::string("no '") + name + "' field");
  } else if (!found->is_string()) {
    failure = error(400, std::string("'") + name + "' is not a string");
  } else {
    return found->get<std::string>();
  }
  return std::nullopt;
}

// What is left of a caller once checked: the name as check_name() returns it, and a digest in
// place of the key, so that the key itself goes no further.
struct Identity {
  std::string name, key_sha256;
};

// Checks the name before the key and stops at the first problem, which is the one the client is
// told.
std::optional<Identity> identity(const json& body, Response& failure) {
  const auto name = text_field(body, "name", failure);
  if (!name) return std::nullopt;
  const auto checked = check_name(*name);
  if (!checked.error.empty()) {
    failure = error(400, checked.error);
    return std::nullopt;
  }
  const auto key = text_field(body, "key", failure);
  if (!key) return std::nullopt;
  if (!is_key(*key)) {
    failure = error(400, "the key is not 32 to 128 characters of A-Z a-z 0-9 _ -");
    return std::nullopt;
  }
  return Identity{checked.name, key_digest(*key)};
}

// An absent argument gives the fallback, which is not held against the range; one that is present
// but empty is an error. The number must use up the whole text: "20x" reads as 20 but stops at the
// x, so it is refused, as is a number too large for a long.
std::optional<long> whole_argument(const Request& request, const char* name, long fallback,
                                   long low, long high, Response& failure) {
  const auto found = request.query.find(name);
  if (found == request.query.end()) return fallback;
  const auto& text = found->second;
  long value = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || failed != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    failure = error(400, std::string(name) + " must be a whole number from " + std::to_string(low) +
                             " to " + std::to_string(high));
    return std::nullopt;
  }
  return value;
}

// Clients get this name from game_status() and can ask for the table by it, so it must stay in the
// form json_table() accepts.
std::string table_name(const std::string& kind, const std::string& day) {
  return kind == "daily" ? "daily/" + day : "all";
}

// Percent-encodes what a query's value may not hold as it is.
std::string url_encode(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string encoded;
  // Unsigned, because isalnum() is not defined for negative values and the shift below needs an
  // index from 0 to 15. A space, 0x20, becomes %20.
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return encoded;
}

// compare() stops at the end of a shorter text, which is then simply unequal.
bool starts_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

}  // namespace

// With a shared store both limiters keep their buckets there, told apart by the prefixes "address"
// and "key"; otherwise the buckets live in this process. The limiters hold a plain pointer, so the
// store must outlive this object.
ScoreApi::ScoreApi(Store& store, const ServerOptions& options, std::function<void()> queued)
    : store_(store),
      page_folder_(options.page),
      queued_(std::move(queued)),
      by_address_(options.address_rate, store.shared() ? &store : nullptr, "address"),
      by_key_(options.key_rate, store.shared() ? &store : nullptr, "key") {}

// The reason a store failed, told once while it lasts.
void ScoreApi::told_once(const Request& request, const StoreError& failure) {
  // Only the last message is remembered: the same failure over and over makes one log line, while
  // two that alternate are logged at each change.
  std::lock_guard hold(failure_mutex_);
  if (last_failure_ == failure.what()) return;
  last_failure_ = failure.what();
  failing_ = true;
  log_event(LogLevel::error, "store_failed",
            {{"route", route_family(request.path)}, {"msg", failure.what()}});
}

Response ScoreApi::handle(const Request& request) {
  try {
    auto response = route(request);
    // The flag is read without the mutex, so requests do not queue for it while all goes well. The
    // first answer without a store failure clears the message, and the next outage is logged again
    // even if its text is the same.
    if (failing_.load(std::memory_order_relaxed)) {
      std::lock_guard hold(failure_mutex_);
      last_failure_.clear();
      failing_ = false;
    }
    return response;
  } catch (const StoreUnreachable& failure) {
    // The database is away (a restart, a network cut) for a while: the client sends again
    // soon (a game that was kept after all is then answered as sent before).
    told_once(request, failure);
    auto response = error(503, "the database is not reachable; try again later");
    response.headers.push_back({"Retry-After", "5"});
    return response;
  } catch (const StoreError& failure) {
    // Nothing was kept of this request (each write is one transaction): the client keeps its
    // game and comes back.
    told_once(request, failure);
    auto response = error(503, "the server cannot use its database now; try again later");
    response.headers.push_back({"Retry-After", std::to_string(kStoreRetrySeconds)});
    return response;
  }
}

Response ScoreApi::route(const Request& request) {
  // Comes before the path is looked at, so requests for unknown addresses use up tokens too.
  if (const auto wait = by_address_.take(request.address, now_seconds())) return too_many(*wait);
  const auto& path = request.path;
  const bool get = request.method == "GET" || request.method == "HEAD";
  const bool post = request.method == "POST";
  // Checks the method once the path is known, so a wrong method on a known address is a 405 naming
  // the right ones and not a 404. `answer` does not run in that case.
  auto only = [&](bool allowed, const char* methods, auto&& answer) -> Response {
    if (!allowed) {
      auto response = error(405, "this address takes only " + std::string(methods));
      response.headers.push_back({"Allow", methods});
      return response;
    }
    return answer();
  };
  const std::string api = "/api/v1/";
  if (path == api + "info") {
    return only(get, "GET, HEAD", [&] {
      return reply(200, {{"server", "pemi2-scores"},
                         {"version", PEMI2_VERSION},
                         {"blank_rate", kBlankRate},
                         {"leeway_seconds", kLeewaySeconds},
                         {"free_run_hours", kFreeRunHours},
                         {"max_body_bytes", kMaxBody}});
    });
  }
  if (path == api + "runs") return only(post, "POST", [&] { return deal_run(request); });
  const auto runs = api + "runs/";
  // "/games" has 6 characters. The size test keeps it from overlapping the prefix: for
  // "/api/v1/runs/games" the length on the next line would wrap below zero, and "games" would pass
  // for an id.
  if (starts_with(path, runs) && path.ends_with("/games") && path.size() > runs.size() + 6) {
    const auto id = path.substr(runs.size(), path.size() - runs.size() - 6);
    // An id with a slash in it matches nothing here and ends at the 404 below.
    if (!id.empty() && id.find('/') == std::string::npos) {
      return only(post, "POST", [&] { return submit_game(request, id); });
    }
  }
  if (starts_with(path, api + "games/")) {
    auto id = path.substr(api.size() + 6);
    if (id.ends_with("/replay")) {
      // Cuts the 7 characters of "/replay": "abc/replay" leaves "abc".
      id.resize(id.size() - 7);
      if (!id.empty() && id.find('/') == std::string::npos) {
        return only(get, "GET, HEAD", [&] { return game_replay(id); });
      }
    } else if (!id.empty() && id.find('/') == std::string::npos) {
      return only(get, "GET, HEAD", [&] { return game_status(id); });
    }
  }
  if (starts_with(path, api + "tables/")) {
    return only(get, "GET, HEAD", [&] { return json_table(request, path.substr(api.size() + 7)); });
  }
  if (path == "/") return only(get, "GET, HEAD", [&] { return html_tables(request); });
  if (path == "/tables.css") {
    return only(get, "GET, HEAD",
                [&] { return Response::of(200, "text/css; charset=utf-8", tables_style()); });
  }
  if (path == "/play") {
    // The query is carried along, so /play?a=1 leads to /play/?a=1. Encoding it again also keeps a
    // line break in a value from reaching the Location header.
    return only(get, "GET, HEAD", [&] {
      std::string target = "/play/";
      char separator = '?';
      for (const auto& [name, value] : request.query) {
        target += separator + url_encode(name) + "=" + url_encode(value);
        separator = '&';
      }
      auto response = error(301, "the page is at /play/");
      response.headers.push_back({"Location", target});
      return response;
    });
  }
  if (starts_with(path, "/play/"))
    return only(get, "GET, HEAD", [&] { return page_file(request); });
  return error(404, "nothing at this address");
}

Response ScoreApi::deal_run(const Request& request) {
  Response failure;
  const auto body = object_body(request, failure);
  if (!body) return failure;
  const auto kind = text_field(*body, "kind", failure);
  if (!kind) return failure;
  if (*kind != "free" && *kind != "daily") return error(400, "'kind' is neither free nor daily");
  const auto who = identity(*body, failure);
  if (!who) return failure;
  const double now = now_seconds();
  // Taken before player_for(), so that a key over its limit cannot go on claiming names.
  if (const auto wait = by_key_.take(who->key_sha256, now)) return too_many(*wait);
  const auto dealt = static_cast<std::int64_t>(std::floor(now));
  // This claims the name if it is free; the result is empty only when another key holds it.
  const auto player = store_.player_for(who->name, who->key_sha256, dealt);
  if (!player) return error(403, "that name belongs to another key");
  Run run;
  run.id = random_id();
  run.kind = *kind;
  run.player_id = *player;
  run.dealt_at = dealt;
  // Drawn for either kind. A daily run merely offers it to daily_clock(), which returns the clock
  // already kept for the day, if there is one.
  const auto drawn = random_between(kEarliestRunClock, kLatestRunClock);
  if (*kind == "daily") {
    run.day = utc_day(dealt);
    run.clock = store_.daily_clock(run.day, drawn);
    run.expires_at = end_of_utc_day(dealt) + static_cast<std::int64_t>(kLeewaySeconds);
  } else {
    run.clock = drawn;
    run.expires_at = dealt + static_cast<std::int64_t>(kFreeRunHours * 3600);
  }
  // Stored before the answer is built, so a client never holds the id of a run that submit_game()
  // cannot find.
  store_.add_run(run);
  json answer = {{"run", run.id},
                 {"time", run.clock},
                 {"expires", rfc3339(run.expires_at)},
                 {"kind", run.kind}};
  if (!run.day.empty()) answer["day"] = run.day;
  return reply(201, answer);
}

// Goes through the body, the key's rate, the run, its player, the replay's form, its clock, the
// expiry and the pace, and stores the game only when all have passed. The order decides which
// error a client sees when several apply.
Response ScoreApi::submit_game(const Request& request, const std::string& run_id) {
  Response failure;
  const auto body = object_body(request, failure);
  if (!body) return failure;
  const auto who = identity(*body, failure);
  if (!who) return failure;
  const auto text = text_field(*body, "replay", failure);
  if (!text) return failure;
  const double now = now_seconds();
  if (const auto wait = by_key_.take(who->key_sha256, now)) return too_many(*wait);
  const auto run = store_.find_run(run_id);
  if (!run) return error(404, "no such run");
  // Submitting claims no name: only the player the run was dealt to may.
  const auto player = store_.player_named(who->name);
  if (player && player->second != who->key_sha256) {
    return error(403, "that name belongs to another key");
  }
  // A name nobody has claimed ends here as well, since it cannot be the player the run was dealt
  // to.
  if (!player || player->first != run->player_id) {
    return error(403, "this run was dealt to another player");
  }

  std::string why;
  const auto replay = host::parse_replay(*text, "replay", why);
  if (!replay) return error(422, why);
  const auto& claims = replay->header.claims;
  // `time` is optional, and an empty one equals no clock, so a replay without it is refused too.
  if (replay->script.time != run->clock) {
    return error(422, "the replay's clock (time " +
                          (replay->script.time ? std::to_string(*replay->script.time)
                                               : std::string("none")) +
                          ") is not this run's (time " + std::to_string(run->clock) + ")");
  }
  // The last second still counts: with expires_at 1000 a game arriving at 1000.0 is taken, one at
  // 1000.5 is not.
  if (now > static_cast<double>(run->expires_at)) {
    return error(422, "the run expired at " + rfc3339(run->expires_at));
  }
  // Compares the length the replay claims, in seconds, with the time since the deal. A game of 600
  // s handed in 500 s after it passes only if the leeway is at least 100 s.
  const double played = static_cast<double>(claims.end) / kBlankRate;
  const double since = now - static_cast<double>(run->dealt_at);
  if (played > since + kLeewaySeconds) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "played faster than real time: the game ends %.0f s into the run, which was "
                  "dealt %.0f s ago",
                  played, since);
    return error(422, line);
  }
  // The replay is kept as the text that was sent, not as parsed, so game_replay() can return it
  // unchanged.
  NewGame game{random_id(), run->id, player->first,
               claims.game, *text,   static_cast<std::int64_t>(now)};
  // False means the store already holds such a game, and the one sent first stands.
  if (!store_.add_game(game)) {
    return error(409, "game " + std::to_string(claims.game) + " of this run was submitted before");
  }
  // Called only after the game is stored, so that whoever it wakes can find it.
  queued_();
  return reply(202, {{"game", game.id}});
}

Response ScoreApi::game_status(const std::string& game_id) {
  const auto game = store_.find_game(game_id);
  if (!game) return error(404, "no such game");
  // Fields without a value are sent as null instead of being left out, so the answer has the same
  // keys in each state of the game.
  auto or_null = [](const auto& value) -> json { return value ? json(*value) : json(nullptr); };
  return reply(200, {{"status", game->status},
                     {"reason", or_null(game->reason)},
                     {"score", or_null(game->score)},
                     {"round", or_null(game->round)},
                     {"rank", or_null(game->rank)},
                     {"of", or_null(game->of)},
                     {"table", table_name(game->kind, game->day)},
                     {"name", game->name},
                     {"run", game->run_id},
                     {"cpu_seconds", or_null(game->cpu_seconds)}});
}

Response ScoreApi::game_replay(const std::string& game_id) {
  const auto replay = store_.verified_replay(game_id);
  if (!replay) return error(404, "no verified game of that id");
  // The id goes into the header unquoted by any escape. Only one the store found gets here, and
  // submit_game() draws them from random_id(), whose letters, digits, - and _ need none.
  return Response::of(
      200, "text/plain; charset=utf-8", *replay,
      {{"Content-Disposition", "attachment; filename=\"pemi2-" + game_id + ".pemi2replay\""}});
}

Response ScoreApi::json_table(const Request& request, const std::string& which) {
  TableQuery query;
  if (which == "all") {
    query.kind = TableKind::all;
  } else if (which == "latest") {
    query.kind = TableKind::latest;
  } else if (starts_with(which, "daily/") && is_utc_day(which.substr(6))) {
    query.kind = TableKind::daily;
    query.day = which.substr(6);
  } else {
    return error(404, "no such table: the tables are all, latest and daily/YYYY-MM-DD");
  }
  Response failure;
  const auto limit = whole_argument(request, "limit", 20, 1, kLongestTablePage, failure);
  if (!limit) return failure;
  const auto offset = whole_argument(request, "offset", 0, 0, 1L << 40, failure);
  if (!offset) return failure;
  query.limit = *limit;
  query.offset = *offset;
  const auto page = store_.table(query);
  // Starts as an array, so that a table without rows is sent as [] and not as null.
  json rows = json::array();
  for (const auto& row : page.rows) {
    rows.push_back({{"rank", row.rank},
                    {"name", row.name},
                    {"score", row.score},
                    {"round", row.round},
                    {"game", row.game},
                    {"at", rfc3339(row.at)}});
  }
  return reply(200, {{"rows", rows}, {"total", page.total}});
}

Response ScoreApi::html_tables(const Request& request) {
  const auto today = utc_day(static_cast<std::int64_t>(now_seconds()));
  std::vector<ShownTable> shown;
  // Queries at once, so the tables are read in the order they are shown, each by a store call of
  // its own.
  auto add = [&](const std::string& title, const std::string& name, TableQuery query, bool paged) {
    const auto page = store_.table(query);
    shown.push_back({title, name, page, query.offset, query.limit, paged});
  };
  const auto asked = request.query.find("table");
  Response failure;
  // Checked before the table is chosen, so a bad offset is a 400 even on the front page, which
  // does not use it.
  const auto offset = whole_argument(request, "offset", 0, 0, 1L << 40, failure);
  if (!offset) return failure;
  if (asked == request.query.end()) {
    // The front page shows the first 20 rows of each table, without paging; a table asked for by
    // name comes 50 rows at a time from the offset.
    add("Today's run, " + today, "daily/" + today, {TableKind::daily, today, 20, 0}, false);
    add("All-time best", "all", {TableKind::all, "", 20, 0}, false);
    add("Latest games", "latest", {TableKind::latest, "", 20, 0}, false);
  } else if (asked->second == "all") {
    add("All-time best", "all", {TableKind::all, "", 50, *offset}, true);
  } else if (asked->second == "latest") {
    add("Latest games", "latest", {TableKind::latest, "", 50, *offset}, true);
  } else if (starts_with(asked->second, "daily/") && is_utc_day(asked->second.substr(6))) {
    const auto day = asked->second.substr(6);
    add("The run of " + day, asked->second, {TableKind::daily, day, 50, *offset}, true);
  } else {
    return error(404, "no such table");
  }
  // With this policy the browser loads only from the server's own origin and ignores inline
  // styles, which is why the style sheet has the address /tables.css.
  return Response::of(
      200, "text/html; charset=utf-8", tables_page(shown),
      {{"Content-Security-Policy", "default-src 'self'"}, {"Referrer-Policy", "no-referrer"}});
}

Response ScoreApi::page_file(const Request& request) {
  // Drops the 6 characters of "/play/", so that address itself asks for an empty name.
  const auto file = open_page_file(page_folder_, request.path.substr(6));
  if (!file) return error(404, "no such file of the page");
  auto response = Response::of(200, file->content_type, "");
  // The body stays empty: the answer carries the open descriptor and the size, so the file is not
  // read into memory here.
  response.file = file->fd;
  response.file_size = file->size;
  return response;
}

}  // namespace scores
