// pemi2-scores: the score server. Reads its options, opens the database, queues again what a
// stop left unfinished (leases that ran out), starts the verification workers and the HTTP
// server, says where it listens and waits for SIGTERM or SIGINT. `pemi2-scores work` starts
// the workers alone.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "health.h"
#include "http_server.h"
#include "ops_routes.h"
#include "score_api.h"
#include "server_log.h"
#include "server_metrics.h"
#include "server_options.h"
#include "store.h"
#include "text/terminal_text.h"
#include "utc_time.h"
#include "verify_workers.h"

namespace {

// This process's name among the workers of every machine on the database.
std::string worker_name() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "host");
  return std::string(host) + "/" + std::to_string(getpid());
}

// A worker waits for a database that is not there yet (it starts before PostgreSQL, or while
// it restarts), asking again with a pause that doubles up to 30 s, the reason logged once
// (a refused password too: it may be set right meanwhile); nothing when SIGTERM or SIGINT came
// first. Any other failure (a newer schema) ends it.
std::unique_ptr<scores::Store> open_for_work(const std::string& db, const sigset_t& stops) {
  long pause_ms = 500;
  for (bool told = false;; told = true) {
    try {
      return scores::open_store(db);
    } catch (const scores::StoreUnreachable& error) {
      if (!told) {
        scores::log_event(scores::LogLevel::error, "database_away",
                          {{"msg", error.what()}, {"then", "trying again"}});
      }
    }
    const timespec pause{pause_ms / 1000, (pause_ms % 1000) * 1000000};
    if (sigtimedwait(&stops, nullptr, &pause) > 0) return nullptr;
    pause_ms = std::min(2 * pause_ms, 30000L);
  }
}

std::string program_folder() {
  std::error_code failed;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::string(".") : self.parent_path().string();
}

// The default database's folder, made private (0700) with its parents as needed.
bool make_folder(const std::string& db) {
  const auto folder = std::filesystem::path(db).parent_path();
  std::error_code failed;
  if (std::filesystem::is_directory(folder, failed)) return true;
  std::filesystem::create_directories(folder.parent_path(), failed);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    std::cerr << "pemi2-scores: cannot make the folder " << host::terminal_safe(folder.string())
              << ": " << std::strerror(errno) << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const auto outcome = scores::parse_options(
      std::vector<std::string>(argv + 1, argv + argc),
      [](const char* name) -> const char* { return std::getenv(name); }, program_folder());
  using What = scores::OptionsOutcome::What;
  if (outcome.what == What::help) {
    std::cout << scores::usage_text();
    return std::cout.flush() ? 0 : 3;
  }
  if (outcome.what == What::version) {
    std::cout << "pemi2-scores " << PEMI2_SCORES_VERSION << "\n";
    return std::cout.flush() ? 0 : 3;
  }
  if (outcome.what == What::bad) {
    std::cerr << outcome.message << "\n";
    return 2;
  }
  const auto& options = outcome.options;
  const bool default_db = std::none_of(
      argv + 1, argv + argc, [](const char* arg) { return std::strncmp(arg, "--db", 4) == 0; });
  if (default_db && !scores::is_postgres_url(options.db) && !make_folder(options.db)) return 1;
  std::error_code failed;
  if (options.page_named && !std::filesystem::is_directory(options.page, failed)) {
    std::cerr << "pemi2-scores: --page names no folder: " << host::terminal_safe(options.page)
              << "\n";
    return 1;
  }

  // Every thread started from here on leaves these signals to the main thread's sigwait.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<scores::Store> store;
  try {
    if (options.work_only) {
      store = open_for_work(options.db, stops);
      if (!store) return 0;  // stopped while it waited for the database
    } else {
      store = scores::open_store(options.db);
    }
    const auto now = static_cast<std::int64_t>(scores::now_seconds());
    if (const auto requeued = store->requeue_unfinished(now)) {
      scores::log_event(
          scores::LogLevel::info, "requeued",
          {{"games", std::to_string(requeued)}, {"msg", "a stop cut their checks short"}});
    }
  } catch (const std::exception& error) {
    std::cerr << "pemi2-scores: " << error.what() << "\n";
    return 1;
  }
  if (!options.work_only && !options.page_named &&
      !std::filesystem::is_directory(options.page, failed)) {
    scores::log_event(scores::LogLevel::warn, "no_page",
                      {{"folder", options.page}, {"msg", "/play/ answers 404"}});
  }

  scores::CheckLimits limits;
  limits.cpu_seconds = options.check_cpu_seconds;
  limits.memory_bytes = options.check_memory_bytes;
  scores::VerifyWorkers workers(*store, limits, {options.checker, options.title_picture},
                                worker_name(), options.lease_seconds);
  if (options.work_only) {
    workers.start(options.workers);
    scores::log_event(
        scores::LogLevel::info, "working",
        {{"db", scores::db_shown(options.db)}, {"workers", std::to_string(options.workers)}});
    int signal_number = 0;
    sigwait(&stops, &signal_number);
    scores::log_event(scores::LogLevel::info, "stopping",
                      {{"signal", signal_number == SIGTERM ? "SIGTERM" : "SIGINT"},
                       {"msg", "once the games being checked are judged"}});
    // A check ends within its CPU limit (and the time the sandbox allows beyond it).
    workers.stop(std::chrono::seconds(static_cast<long>(2 * options.check_cpu_seconds) + 30));
    scores::log_event(scores::LogLevel::info, "stopped");
    return 0;
  }
  scores::ScoreApi api(*store, options, [&workers] { workers.wake(); });
  scores::Health health(*store);
  auto& metrics = scores::server_metrics();
  metrics.watch_queue([&store]() -> std::optional<long> {
    try {
      return store->queued_games();
    } catch (const scores::StoreError&) {
      return std::nullopt;  // /healthz says why
    }
  });
  scores::OpsRoutes ops(health, metrics, options.metrics_from);
  std::unique_ptr<scores::HttpServer> http;
  try {
    scores::HttpSettings settings;
    settings.address = options.address;
    settings.port = options.port;
    settings.idle_timeout_seconds = options.client_timeout_seconds;
    settings.body_seconds = 4 * options.client_timeout_seconds;
    settings.max_body = scores::kMaxBody;
    settings.trusted_proxy = options.trusted_proxy;
    settings.bodies_in_memory = std::size_t{options.body_memory_mib} << 20;
    http = std::make_unique<scores::HttpServer>(settings,
                                                [&api, &ops](const scores::Request& request) {
                                                  if (auto answer = ops.handle(request))
                                                    return std::move(*answer);
                                                  return api.handle(request);
                                                });
  } catch (const std::exception& error) {
    std::cerr << "pemi2-scores: " << host::terminal_safe(error.what()) << "\n";
    return 1;
  }
  workers.start(options.workers);
  if (options.workers == 0 && !scores::is_postgres_url(options.db)) {
    scores::log_event(scores::LogLevel::warn, "no_workers",
                      {{"msg", "the games wait until a server with workers serves this file"}});
  }
  const bool v6 = options.address.find(':') != std::string::npos;
  std::cout << "listening on http://" << (v6 ? "[" : "") << options.address << (v6 ? "]" : "")
            << ":" << http->port() << std::endl;
  scores::log_event(scores::LogLevel::info, "serving",
                    {{"db", scores::db_shown(options.db)},
                     {"workers", std::to_string(options.workers)},
                     {"queued", std::to_string(store->queued_games())}});

  // Between signals the main thread looks at the database's health, so that a disk that
  // fills is told in the log when it happens, whether or not anything asks /healthz.
  int signal_number = -1;
  while (signal_number < 0) {
    health.problem();
    const timespec every{5, 0};
    signal_number = sigtimedwait(&stops, nullptr, &every);
  }
  scores::log_event(scores::LogLevel::info, "stopping",
                    {{"signal", signal_number == SIGTERM ? "SIGTERM" : "SIGINT"}});
  http->stop();
  if (!workers.stop(std::chrono::seconds(2))) {
    // A check still runs: its game stays taken in the database until its lease runs out, or
    // until the next start on SQLite, and is then checked again. Every write is a transaction
    // of its own, so ending here leaves none half done.
    scores::log_event(
        scores::LogLevel::info, "stopped",
        {{"msg", scores::is_postgres_url(options.db)
                     ? "the games being checked are taken again as their leases end"
                     : "the games being checked are checked again at the next start"}});
    std::_Exit(0);
  }
  scores::log_event(scores::LogLevel::info, "stopped");
  return 0;
}
