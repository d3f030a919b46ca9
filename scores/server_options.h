// pemi2-scores's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scores {

struct ServerOptions {
  bool work_only = false;  // `pemi2-scores work`: verification workers, no HTTP
  // An SQLite file, or a postgresql:// URL; "" until defaults are filled in:
  // $XDG_STATE_HOME/pemi2-scores/scores.db
  std::string db;
  std::string address = "127.0.0.1";
  int port = 8642;
  unsigned workers = 1;      // verification threads; 0: a server that only answers
  long lease_seconds = 120;  // how long a taken game is a worker's without a renewal
  std::string page;          // the game page's folder, served under /play/
  bool page_named = false;
  std::string checker;        // the program that plays a submitted game (pemi2-scores-check)
  std::string title_picture;  // the game's qx2.pi, which the replays of its runs name
  double check_cpu_seconds = 60;
  std::uint64_t check_memory_bytes = std::uint64_t{512} << 20;
  unsigned client_timeout_seconds = 15;
  unsigned body_memory_mib = 256;  // all the request bodies being gathered at once
  double address_rate = 600;       // requests a minute per address (as many at once)
  double key_rate = 30;            // submissions a minute per key
  // The reverse proxy in front, whose X-Forwarded-For names the client; "": none.
  std::string trusted_proxy;
  // Who may read /metrics besides this machine's own addresses.
  std::vector<std::string> metrics_from;
};

struct OptionsOutcome {
  enum class What { run, help, version, bad } what = What::run;
  ServerOptions options;
  std::string message;  // bad: one line
};

// `args` without the program's name; `environment` as getenv; `program_folder` the folder of
// the running executable (the defaults for the page and the checker lie beside it).
OptionsOutcome parse_options(const std::vector<std::string>& args,
                             const char* (*environment)(const char*),
                             const std::string& program_folder);

std::string usage_text();

}  // namespace scores
