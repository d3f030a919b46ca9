/*
 * Turns the command line into a ServerOptions, or into a request for help or the version, or into
 * an error message. parse_options looks each argument up in a table that pairs an option's name
 * with a function that checks the value and stores it; the helpers above do the checking. The
 * first bad argument ends the parse. Defaults that depend on the environment or the program's
 * folder are filled in after the loop, and only for options still empty.
 */
#include "server_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

#include "client_address.h"
#include "game_facts.h"
#include "text/terminal_text.h"

namespace scores {
namespace {

// The number must take up the whole text: "12s" fails because parsing stops before the end, and an
// empty text, a leading space or a "+" fails too. The range is tested after the value is stored,
// so on false the value may already have changed; callers must then discard it.
bool whole(const std::string& text, long low, long high, long& value) {
  const auto* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end && value >= low && value <= high;
}

bool positive(const std::string& text, double& value) {
  const auto* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // from_chars also reads "inf" and "nan", which the isfinite test refuses.
  return error == std::errc() && at == end && std::isfinite(value) && value > 0;
}

// "ADDR:PORT", "[v6]:PORT".
bool take_listen(const std::string& text, ServerOptions& options) {
  // The last colon separates the port, since a v6 address has colons of its own: "[::1]:8642"
  // gives "[::1]" and 8642, and the brackets are then taken off. The options are written only once
  // both parts have passed, so a refused text leaves them as they were.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string address = text.substr(0, colon);
  if (address.front() == '[') {
    if (address.size() < 3 || address.back() != ']') return false;
    address = address.substr(1, address.size() - 2);
  }
  long port = 0;
  if (!whole(text.substr(colon + 1), 0, 65535, port)) return false;
  options.address = address;
  options.port = static_cast<int>(port);
  return true;
}

std::string default_db(const char* (*environment)(const char*)) {
  // Only an absolute path counts; an unset, empty or relative variable is passed over and HOME is
  // tried next. An empty result means that there is no default, which parse_options turns into an
  // error.
  const char* state = environment("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/pemi2-scores/scores.db";
  const char* home = environment("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state/pemi2-scores/scores.db";
  return "";
}

}  // namespace

// The defaults and ranges are plain text here, not taken from ServerOptions, so a changed default
// has to be changed in both places.
std::string usage_text() {
  return "Usage: pemi2-scores [OPTION]...\n"
         "       pemi2-scores work --db=URL [--workers=N] [--checker=FILE] [--title-picture=FILE]\n"
         "The score server of PEMIROKU 2: deals runs, verifies the games played in them by\n"
         "playing them again, and keeps the tables. 'work' only verifies, without HTTP, the\n"
         "games that servers on the same database queued.\n\n"
         "  --db=FILE|URL          the SQLite database (default\n"
         "                         $XDG_STATE_HOME/pemi2-scores/scores.db, ~/.local/state/...),\n"
         "                         or PostgreSQL's: postgresql://USER@HOST:PORT/DB\n"
         "  --listen=ADDR:PORT     where to listen (default 127.0.0.1:8642; port 0: any free)\n"
         "  --workers=N            verification threads (default: the processors; 0: none, the\n"
         "                         server only answers and 'work' processes verify)\n"
         "  --lease-seconds=S      how long a game being checked stays its worker's without a\n"
         "                         renewal (default 120); then any worker takes it again\n"
         "  --page=DIR             the game page's files, served under /play/ (default: the\n"
         "                         installed share/pemi2-scores/page)\n"
         "  --checker=FILE         the program that plays a submitted game (default: the\n"
         "                         installed libexec/pemi2-scores/pemi2-scores-check)\n"
         "  --title-picture=FILE   the game's qx2.pi that replays name (default: the\n"
         "                         installed share/pemi2-scores/qx2.pi)\n"
         "  --check-cpu-seconds=S  CPU time one check may take (default 60)\n"
         "  --client-timeout=S     seconds a silent client is kept (default 15)\n"
         "  --body-memory=MIB      request bodies held at once, in MiB (default 256)\n"
         "  --address-rate=N       requests a minute from one address (default 600)\n"
         "  --key-rate=N           runs and games a minute for one key (default 30)\n"
         "  --trusted-proxy=ADDR   the reverse proxy in front: from it, the client is the last\n"
         "                         address of X-Forwarded-For; no limit then on connections\n"
         "                         from one address (the proxy's own applies)\n"
         "  --metrics-from=ADDR    another address (beside this machine's) that may read\n"
         "                         /metrics; may be given again\n"
         "  --help, --version\n\n"
         "Once it listens it prints 'listening on http://ADDR:PORT'; it logs to standard\n"
         "error, one line each. SIGTERM or SIGINT stops it. docs/scores-api.md has the API.\n";
}

OptionsOutcome parse_options(const std::vector<std::string>& args,
                             const char* (*environment)(const char*),
                             const std::string& program_folder) {
  OptionsOutcome outcome;
  auto& options = outcome.options;
  // hardware_concurrency may return 0 when the count is unknown, and 0 workers would mean that
  // this process checks no games.
  options.workers = std::max(1u, std::thread::hardware_concurrency());
  // The message can quote an argument as it was typed, so it is made terminal-safe before it is
  // kept.
  auto bad = [&](const std::string& message) {
    outcome.what = OptionsOutcome::What::bad;
    outcome.message = host::terminal_safe(message);
    return outcome;
  };
  using Take = std::function<bool(const std::string&)>;
  // Each function returns whether the value was accepted. In "check && (assign, true)" the
  // assignment runs only after the check has passed, and the comma makes the whole expression
  // true. The functions hold references to this call's outcome, so they must not outlive it.
  const std::vector<std::pair<std::string, Take>> takes = {
      {"--db", [&](const std::string& v) { return !v.empty() && (options.db = v, true); }},
      {"--listen", [&](const std::string& v) { return take_listen(v, options); }},
      {"--workers",
       [&](const std::string& v) {
         // work_only is already settled when the options are read, so "--workers=0" is accepted
         // for the server and refused after "work", where at least one thread is needed.
         long n = 0;
         return whole(v, options.work_only ? 1 : 0, 256, n) &&
                (options.workers = static_cast<unsigned>(n), true);
       }},
      {"--lease-seconds",
       [&](const std::string& v) { return whole(v, 2, 86400, options.lease_seconds); }},
      {"--page",
       [&](const std::string& v) {
         // The default page is filled in later, after which the path alone no longer tells whether
         // the user named it; this flag does.
         return !v.empty() && (options.page = v, options.page_named = true, true);
       }},
      {"--checker",
       [&](const std::string& v) { return !v.empty() && (options.checker = v, true); }},
      {"--title-picture",
       [&](const std::string& v) { return !v.empty() && (options.title_picture = v, true); }},
      {"--check-cpu-seconds",
       [&](const std::string& v) { return positive(v, options.check_cpu_seconds); }},
      {"--client-timeout",
       [&](const std::string& v) {
         long n = 0;
         return whole(v, 1, 3600, n) &&
                (options.client_timeout_seconds = static_cast<unsigned>(n), true);
       }},
      {"--body-memory",
       [&](const std::string& v) {
         long n = 0;
         return whole(v, 1, 65536, n) && (options.body_memory_mib = static_cast<unsigned>(n), true);
       }},
      {"--address-rate", [&](const std::string& v) { return positive(v, options.address_rate); }},
      {"--key-rate", [&](const std::string& v) { return positive(v, options.key_rate); }},
      {"--trusted-proxy",
       [&](const std::string& v) {
         // The address is stored in its normal form, not as typed.
         return is_ip_address(v) && (options.trusted_proxy = normal_ip_address(v), true);
       }},
      {"--metrics-from",
       [&](const std::string& v) {
         // Repeating this option adds an address, where repeating the others replaces the earlier
         // value.
         return is_ip_address(v) && (options.metrics_from.push_back(normal_ip_address(v)), true);
       }},
  };
  // What only the HTTP side reads: a worker refuses it rather than leave it unheeded.
  const std::vector<std::string> served = {"--listen",        "--page",         "--client-timeout",
                                           "--body-memory",   "--address-rate", "--key-rate",
                                           "--trusted-proxy", "--metrics-from"};
  std::size_t first = 0;
  // "work" is recognised only as the first argument; anywhere else it is an unknown option.
  if (!args.empty() && args[0] == "work") {
    options.work_only = true;
    first = 1;
  }
  for (std::size_t i = first; i < args.size(); ++i) {
    const auto& arg = args[i];
    // Help and version return at once, so later arguments are not looked at and no defaults are
    // filled in. A bad argument before them still wins.
    if (arg == "--help" || arg == "-h") {
      outcome.what = OptionsOutcome::What::help;
      return outcome;
    }
    if (arg == "--version") {
      outcome.what = OptionsOutcome::What::version;
      return outcome;
    }
    const auto equals = arg.find('=');
    // Without "=" the position is npos and the name is the whole argument. Only the first "="
    // splits, so a database URL may hold more of them.
    const auto name = arg.substr(0, equals);
    const Take* take = nullptr;
    for (const auto& [known, how] : takes) {
      // The pointer stays valid because the table does not change after it is built.
      if (known == name) take = &how;
    }
    if (!take) return bad("pemi2-scores: unknown option '" + arg + "' (see --help)");
    if (options.work_only && std::find(served.begin(), served.end(), name) != served.end()) {
      return bad("pemi2-scores work: " + name + " is the server's, not a worker's (see --help)");
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is used as the value whatever it looks like, and the increment keeps the
      // loop from reading it again as an option.
      value = args[++i];
    } else {
      return bad("pemi2-scores: " + name + " wants a value (see --help)");
    }
    if (!(*take)(value)) return bad("pemi2-scores: " + name + " cannot be '" + value + "'");
  }
  // The environment is consulted only when no --db was given.
  if (options.db.empty()) options.db = default_db(environment);
  if (options.db.empty()) {
    return bad("pemi2-scores: no folder for the database: name one with --db, or set HOME");
  }
  if (options.page.empty()) options.page = program_folder + "/../share/pemi2-scores/page";
  // Installed, the checker lies in libexec/ and the title picture in share/; in a build tree,
  // the checker beside the server and the splash the build drew.
  std::error_code missing;
  if (options.checker.empty()) {
    options.checker = program_folder + "/../libexec/pemi2-scores/pemi2-scores-check";
    // The error_code form of exists returns false on a failure where the other form would throw.
    // The second path is set without a test, so it may name a file that does not exist. A path
    // given by the user is not tested here either.
    if (!std::filesystem::exists(options.checker, missing)) {
      options.checker = program_folder + "/pemi2-scores-check";
    }
  }
  if (options.title_picture.empty()) {
    options.title_picture = program_folder + "/../share/pemi2-scores/" + TITLE_PICTURE_FILE;
    if (!std::filesystem::exists(options.title_picture, missing)) {
      options.title_picture = program_folder + "/../splash/" + TITLE_PICTURE_FILE;
    }
  }
  return outcome;
}

}  // namespace scores
