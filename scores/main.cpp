// pemi2-scores: the score server. Reads its options, opens the database, queues again what a
// stop left unfinished, starts the verification workers and the HTTP server, says where it
// listens and waits for SIGTERM or SIGINT.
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
#include "sqlite_store.h"
#include "terminal_text.h"
#include "verify_workers.h"

namespace {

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
  if (default_db && !make_folder(options.db)) return 1;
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
    store = scores::open_sqlite_store(options.db);
    if (const auto requeued = store->requeue_unfinished()) {
      scores::log_event(
          scores::LogLevel::info, "requeued",
          {{"games", std::to_string(requeued)}, {"msg", "a stop cut their checks short"}});
    }
  } catch (const std::exception& error) {
    std::cerr << "pemi2-scores: " << error.what() << "\n";
    return 1;
  }
  if (!options.page_named && !std::filesystem::is_directory(options.page, failed)) {
    scores::log_event(scores::LogLevel::warn, "no_page",
                      {{"folder", options.page}, {"msg", "/play/ answers 404"}});
  }

  scores::CheckLimits limits;
  limits.cpu_seconds = options.check_cpu_seconds;
  limits.memory_bytes = options.check_memory_bytes;
  scores::VerifyWorkers workers(*store, limits, {options.checker, options.title_picture});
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
  const bool v6 = options.address.find(':') != std::string::npos;
  std::cout << "listening on http://" << (v6 ? "[" : "") << options.address << (v6 ? "]" : "")
            << ":" << http->port() << std::endl;
  scores::log_event(scores::LogLevel::info, "serving",
                    {{"db", options.db},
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
    // A check still runs: its game stays taken in the database and is checked again at the
    // next start. Every write is a transaction of its own, so ending here leaves none half done.
    scores::log_event(scores::LogLevel::info, "stopped",
                      {{"msg", "the games being checked are checked again at the next start"}});
    std::_Exit(0);
  }
  scores::log_event(scores::LogLevel::info, "stopped");
  return 0;
}
