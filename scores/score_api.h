// The HTTP API and the pages: routes a request to what it asks for, checks what it sends
// before anything is kept, and answers in JSON (or HTML, or the page's files).
// docs/scores-api.md tells every route, status and error.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "http_server.h"
#include "rate_limiter.h"
#include "server_options.h"
#include "store.h"

namespace scores {

inline constexpr double kBlankRate = 56.42;  // the machine's vertical blanks a second
inline constexpr int kLeewaySeconds = 5;     // for the clocks of the player and the server
inline constexpr int kFreeRunHours = 6;
inline constexpr std::size_t kMaxBody = std::size_t{8} << 20;
inline constexpr long kLongestTablePage = 100;
inline constexpr int kStoreRetrySeconds = 30;  // Retry-After when the database cannot answer

class ScoreApi {
 public:
  // `queued` is called after each game is queued (the workers wake).
  ScoreApi(Store& store, const ServerOptions& options, std::function<void()> queued);
  // A database that cannot answer (its disk full, locked, gone) is 503 with Retry-After.
  Response handle(const Request& request);

 private:
  Response route(const Request& request);
  void told_once(const Request& request, const StoreError& failure);
  Response deal_run(const Request& request);
  Response submit_game(const Request& request, const std::string& run_id);
  Response game_status(const std::string& game_id);
  Response game_replay(const std::string& game_id);
  Response json_table(const Request& request, const std::string& which);
  Response html_tables(const Request& request);
  Response page_file(const Request& request);

  Store& store_;
  std::string page_folder_;
  std::function<void()> queued_;
  RateLimiter by_address_, by_key_;
  std::atomic<bool> failing_{false};
  std::mutex failure_mutex_;
  std::string last_failure_;  // the database's last failure, told once
};

}  // namespace scores
