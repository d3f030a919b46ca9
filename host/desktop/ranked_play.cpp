#include "ranked_play.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "ranked/player_key.h"
#include "run/exit_status.h"
#include "run/settings_file.h"
#include "score_sender.h"
#include "text/terminal_text.h"
#include "text/whole_number.h"
#include "text/words.h"
#include "user_folders.h"

namespace host {
namespace {

std::optional<RunTicket> taken_run;   // the ranked run this process plays
std::unique_ptr<ScoreSender> sender;  // lives until the process ends

void say(const std::string& line) {
  std::fprintf(stderr, "pemi2: %s\n", terminal_safe(line).c_str());
}

struct Player {
  std::string server, name, key;
};

// The server only: from the command line, else the settings file; "" for none. A headless run
// (a script's, a test's, a bot's) reaches a server only when its command line names one.
std::string server_of(const Options& options) {
  if (!options.server.empty() || options.headless) return options.server;
  const std::string path = window_settings_path();
  if (path.empty()) return "";
  std::string ignored;  // a damaged file is told where the window reads it; here: no server
  return read_settings(path, ignored).server;
}

// The server, the name and the key, or nothing with `problem` set.
std::optional<Player> player_for(const Options& options, std::string& problem) {
  const std::string path = window_settings_path();
  std::string ignored;
  const Settings kept = path.empty() ? Settings{} : read_settings(path, ignored);
  Player player;
  player.server = server_of(options);
  player.name = options.name.empty() ? kept.name : options.name;
  if (player.server.empty()) {
    problem = options.headless
                  ? tr("no score server: a headless run takes one from --server=URL")
                  : tr("no score server: set server = URL in pemi2.conf or give --server=URL");
    return std::nullopt;
  }
  if (player.name.empty()) {
    problem =
        tr("no name to rank the games under: set name = NAME in pemi2.conf or give --name=NAME");
    return std::nullopt;
  }
  const std::string key_path = key_path_beside(path);
  if (key_path.empty()) {
    problem = tr("no folder for the player key: neither XDG_CONFIG_HOME nor HOME names one");
    return std::nullopt;
  }
  const auto key = player_key(key_path, problem);
  if (!key) return std::nullopt;
  player.key = *key;
  return player;
}

// A run the server dealt, with a clock the game can take; nothing with `problem` set.
std::optional<RunTicket> take(const Player& player, const std::string& kind, std::string& problem,
                              const std::atomic<bool>* stop = nullptr) {
  Exchange exchange;
  const ScoreClient client(player.server, player.name, player.key, stop);
  auto run = client.take_run(kind, exchange);
  if (!run) {
    problem = exchange.problem;
    return std::nullopt;
  }
  if (!parse_calendar_time(std::to_string(run->time))) {
    problem = tr("the score server's answer is malformed: %1",
                 {tr("its run's clock is out of the game's range")});
    return std::nullopt;
  }
  return run;
}

}  // namespace

std::optional<int> take_ranked_run(Options& options, LiveDisplay* display) {
  const bool asked = options.ranked || options.daily;
  if (!asked && (!display || !options.input_path.empty())) return std::nullopt;
  if (!asked && server_of(options).empty()) return std::nullopt;  // free play, no network
  std::string kind = options.daily ? "daily" : "free";
  if (!asked) {
    const auto choice = display->choose_run();
    if (!choice) return 0;  // closed at the card
    if (*choice == LiveDisplay::RunChoice::kFree) return std::nullopt;
    kind = *choice == LiveDisplay::RunChoice::kDaily ? "daily" : "free";
  }
  std::string problem;
  const auto player = player_for(options, problem);
  std::optional<RunTicket> run;
  if (player && display) {
    // On a thread of its own, the window answering meanwhile.
    std::atomic<bool> done{false}, stop{false};
    std::thread taking([&] {
      run = take(*player, kind, problem, &stop);
      done = true;
    });
    const bool open =
        display->wait_while([&] { return !done; },
                            kind == "daily" ? tr("Taking today's run from the score server...")
                                            : tr("Taking a ranked run from the score server..."));
    stop = !open;
    taking.join();
    if (!open) return 0;  // closed meanwhile
  } else if (player) {
    run = take(*player, kind, problem);
  }
  if (!run) {
    if (asked) {
      say(problem);
      return player ? kCannotRun : kBadUsage;
    }
    // The player chose at the card: play goes on, unranked.
    say(tr("%1; free play", {problem}));
    display->tell(problem);
    return std::nullopt;
  }
  taken_run = run;
  options.time = run->time;
  const std::string line =
      kind == "daily" ? tr("today's run on %1: its games are sent as they end", {run->server})
                      : tr("a ranked run on %1: its games are sent as they end", {run->server});
  say(line);
  if (display) display->tell(line);
  return std::nullopt;
}

void start_sending(const Options& options, LiveDisplay* /*display*/) {
  if (!taken_run && server_of(options).empty()) return;  // no server: nothing on the network
  std::string problem;
  const auto player = player_for(options, problem);
  if (!player) {
    if (taken_run) say(problem);
    return;
  }
  sender = std::make_unique<ScoreSender>(player->server, player->name, player->key, ".", taken_run);
  set_score_link(sender.get());
  sender->send_waiting();
}

int submit_replay(const Options& options) {
  std::string problem;
  if (server_of(options).empty()) {
    say(tr("--submit needs a score server: set server = URL in pemi2.conf or give --server=URL"));
    return kBadUsage;
  }
  const auto player = player_for(options, problem);
  if (!player) {
    say(problem);
    return kBadUsage;
  }
  const auto replay = load_replay(options.submit_path, problem);
  if (!replay) {
    say(problem);
    return kBadUsage;
  }
  std::optional<WaitingGame> game = read_sidecar(options.submit_path, problem);
  if (!options.run_id.empty()) {
    if (!is_server_id(options.run_id)) {
      say(tr("--run wants a run's id (letters, digits, - and _), not '%1'", {options.run_id}));
      return kBadUsage;
    }
    game = WaitingGame{};  // the file is the player's own: never moved nor removed
    game->replay_path = options.submit_path;
    game->run.run = options.run_id;
    game->run.time = replay->script.time.value_or(0);
  } else if (!game) {
    say(problem.empty() ? tr("--submit: no sidecar beside %1 names its run; give --run=ID",
                             {options.submit_path})
                        : problem);

    return kBadUsage;
  }
  game->game = replay->header.claims.game;
  const ScoreClient client(player->server, player->name, player->key);
  static const std::atomic<bool> never{false};
  const SendOutcome outcome =
      send_waiting_game(client, *game, 120, never, [](const std::string& line) {
        std::printf("%s\n", terminal_safe(line).c_str());
        std::fflush(stdout);
      });
  return outcome.kind == SendOutcome::kVerified ? 0 : 1;
}

}  // namespace host
