/*
 * Talks to the score server in JSON over HTTP, one blocking exchange per method call. The public
 * methods build a path and perhaps a body, hand them to call, then check the status and the fields
 * before giving a result. On failure they return nothing and leave the reason in the caller's
 * Exchange. The answer's size and the time are bounded, and a stop flag set by another thread can
 * end a transfer early.
 */
#include "score_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "text/terminal_text.h"
#include "text/words.h"

namespace host {
namespace {

using nlohmann::json;

constexpr long kConnectSeconds = 5;
constexpr long kExchangeSeconds = 30;
constexpr std::size_t kLongestAnswer = 64 * 1024;  // the API's answers are a few hundred bytes

// What curl's callbacks share with call for one transfer; it lives on call's stack until the
// transfer is over.
struct Reading {
  std::string body;
  bool too_long = false;
  const std::atomic<bool>* stop = nullptr;
};

// curl may deliver an answer in many pieces, so the limit is checked against the sum: 65,000 bytes
// held and 1,000 more would pass 65,536, and the piece is dropped whole. Returning fewer bytes
// than offered makes curl fail the transfer.
std::size_t take_bytes(char* data, std::size_t size, std::size_t count, void* to) {
  auto& reading = *static_cast<Reading*>(to);
  if (reading.body.size() + size * count > kLongestAnswer) {
    reading.too_long = true;
    return 0;  // ends the transfer
  }
  reading.body.append(data, size * count);
  return size * count;
}

// curl asks this repeatedly during a transfer, also while no data moves; a nonzero answer aborts
// it, and call then reports it like any other failed exchange.
int go_on(void* of, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& reading = *static_cast<Reading*>(of);
  return reading.stop && reading.stop->load() ? 1 : 0;
}

// Clients may be made on different threads, so the process-wide setup is guarded to run a single
// time, before the first handle exists.
void start_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The server's {"error": ...} line, or what the answer was when it held none.
std::string error_of(const std::string& body, long status) {
  // With exceptions off, text that isn't JSON parses to a discarded value, which is no object and
  // so falls through to the status line.
  const json answer = json::parse(body, nullptr, false);
  if (answer.is_object() && answer.contains("error") && answer["error"].is_string()) {
    return terminal_safe(answer["error"].get<std::string>());
  }
  return tr("the server answered %1 without a reason", {std::to_string(status)});
}

// A missing field and one of another type both give "", so callers test for empty alone.
std::string text_at(const json& answer, const char* field) {
  return answer.contains(field) && answer[field].is_string() ? answer[field].get<std::string>()
                                                             : std::string();
}

// Takes JSON integers only: 12 gives 12, while 12.5, "12" or a missing field gives nothing.
template <typename Number>
std::optional<Number> number_at(const json& answer, const char* field) {
  if (!answer.contains(field) || !answer[field].is_number_integer()) return std::nullopt;
  return static_cast<Number>(answer[field].get<long long>());
}

void malformed(Exchange& exchange, const char* what) {
  exchange.problem = tr("the score server's answer is malformed: %1", {what});
}

}  // namespace

// `stop` is kept as a pointer, so the flag must outlive the client; null means that nothing
// interrupts a transfer.
ScoreClient::ScoreClient(std::string server, std::string name, std::string key,
                         const std::atomic<bool>* stop)
    : server_(server_base(server)), name_(std::move(name)), key_(std::move(key)), stop_(stop) {
  start_curl_once();
}

// Returns the body for whatever HTTP status came back, since an error status may carry the
// server's reason; callers must check exchange.status. Nothing is returned only when no complete
// answer arrived. A null `body` makes a GET, any other a POST.
std::optional<std::string> ScoreClient::call(const std::string& path, const std::string* body,
                                             Exchange& exchange) const {
  // Clears what an earlier exchange left, so an old status or problem can't be taken for this
  // one's.
  exchange = {};
  const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    exchange.problem = tr("cannot start an HTTP exchange");
    return std::nullopt;
  }
  Reading reading;
  reading.stop = stop_;
  const std::string url = server_ + path;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Accept: application/json");
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // a thread of its own: no alarm signals
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, kExchangeSeconds);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "pemi2/" PEMI2_VERSION);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, take_bytes);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reading);
  // Progress calls are off by default; without this go_on would never run and `stop` would have no
  // effect.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, go_on);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &reading);
  if (body) {
    // curl keeps the pointer and doesn't copy the text, so the caller's string must last until the
    // transfer ends.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  const CURLcode done = curl_easy_perform(c);
  // The handle only refers to the list, so it can't be freed before the transfer is done.
  curl_slist_free_all(headers);
  // Tested before the curl code, because stopping in take_bytes also shows up as a curl error and
  // would read as an unreachable server.
  if (reading.too_long) {
    exchange.problem = tr("the score server's answer is longer than any it gives");
    return std::nullopt;
  }
  if (done != CURLE_OK) {
    exchange.problem = tr("cannot reach the score server %1: %2",
                          {terminal_safe(server_), curl_easy_strerror(done)});
    return std::nullopt;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &exchange.status);
  return reading.body;
}

std::optional<RunTicket> ScoreClient::take_run(const std::string& kind, Exchange& exchange) const {
  // The replace handler puts a substitute character for invalid UTF-8 in the name, where dump
  // would otherwise throw.
  const std::string body = json{{"kind", kind}, {"name", name_}, {"key", key_}}.dump(
      -1, ' ', false, json::error_handler_t::replace);
  const auto answer_text = call("/api/v1/runs", &body, exchange);
  if (!answer_text) return std::nullopt;
  if (exchange.status != 201) {
    exchange.problem = tr("no run: %1", {error_of(*answer_text, exchange.status)});
    return std::nullopt;
  }
  const json answer = json::parse(*answer_text, nullptr, false);
  RunTicket run;
  run.server = server_;
  // The comma runs malformed first, to set the problem, and then returns nothing.
  if (!answer.is_object()) return malformed(exchange, tr("not a JSON object")), std::nullopt;
  run.run = text_at(answer, "run");
  run.kind = text_at(answer, "kind");
  run.expires = text_at(answer, "expires");
  const auto time = number_at<long>(answer, "time");
  // `expires` may be empty, but a run without a valid id, a time or a kind is turned down whole.
  if (!is_server_id(run.run) || !time || run.kind.empty()) {
    return malformed(exchange, tr("no run id, time or kind")), std::nullopt;
  }
  run.time = *time;
  return run;
}

std::optional<std::string> ScoreClient::send_game(const std::string& run,
                                                  const std::string& replay_text,
                                                  Exchange& exchange) const {
  // The id becomes part of the request path below, so it is checked before anything is sent.
  if (!is_server_id(run)) {
    exchange.problem = tr("'%1' is no run id", {terminal_safe(run)});
    return std::nullopt;
  }
  const std::string body = json{{"name", name_}, {"key", key_}, {"replay", replay_text}}.dump(
      -1, ' ', false, json::error_handler_t::replace);
  const auto answer_text = call("/api/v1/runs/" + run + "/games", &body, exchange);
  if (!answer_text) return std::nullopt;
  // 202 means accepted, not judged: the id returned here is what game_status takes to learn the
  // verdict.
  if (exchange.status != 202) {
    exchange.problem = error_of(*answer_text, exchange.status);
    return std::nullopt;
  }
  const json answer = json::parse(*answer_text, nullptr, false);
  const std::string game = answer.is_object() ? text_at(answer, "game") : "";
  if (!is_server_id(game)) return malformed(exchange, tr("no game id")), std::nullopt;
  return game;
}

std::optional<GameVerdict> ScoreClient::game_status(const std::string& game,
                                                    Exchange& exchange) const {
  const auto answer_text = call("/api/v1/games/" + game, nullptr, exchange);
  if (!answer_text) return std::nullopt;
  if (exchange.status != 200) {
    exchange.problem = error_of(*answer_text, exchange.status);
    return std::nullopt;
  }
  const json answer = json::parse(*answer_text, nullptr, false);
  if (!answer.is_object()) return malformed(exchange, tr("not a JSON object")), std::nullopt;
  GameVerdict verdict;
  verdict.status = text_at(answer, "status");
  // An unknown status counts as a malformed answer, so callers meet just these three values.
  if (verdict.status != "queued" && verdict.status != "verified" && verdict.status != "refused") {
    return malformed(exchange, tr("no status")), std::nullopt;
  }
  verdict.reason = text_at(answer, "reason");
  verdict.table = text_at(answer, "table");
  // The numbers are optional: one that is absent stays unset and doesn't fail the verdict.
  verdict.score = number_at<long>(answer, "score");
  verdict.rank = number_at<long>(answer, "rank");
  verdict.of = number_at<long>(answer, "of");
  verdict.round = number_at<int>(answer, "round");
  return verdict;
}

}  // namespace host
