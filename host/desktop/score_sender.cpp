/*
 * Takes ranked games from the outbox folder to the score server and gathers the lines that tell
 * how each fared. A caller's thread puts replays in the folder and lists them into a queue;
 * work(), on a thread of its own, takes one at a time and runs send_waiting_game() on it. The
 * mutex guards the queue, its paths, the busy flag and the news, and is not held during an
 * exchange. One condition variable serves both ways: it wakes work() for a game or a stop, and
 * finish() when a game is done.
 */
#include "score_sender.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

#include "files/durable_file.h"
#include "text/terminal_text.h"
#include "text/words.h"

namespace host {
namespace {

constexpr double kVerdictSeconds = 120;  // the server plays the game through to check it
constexpr double kFinishSeconds = 180;   // a headless run's end waits no longer than this

// Sleeps in slices of 50 ms, so that a stop is noticed within about one slice and not after the
// whole pause.
bool sleep_unless_stopped(double seconds, const std::atomic<bool>& stop) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!stop && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !stop;
}

std::string which(const WaitingGame& game) { return std::to_string(game.game); }

std::string aside(const WaitingGame& game, const std::string& where, const std::string& why) {
  std::string problem;
  const auto kept = set_aside(game, where, problem);
  return kept ? tr("%1; its replay is kept as %2", {why, terminal_safe(*kept)})
              : tr("%1; %2", {why, problem});
}

}  // namespace

// The outcome starts as kWaits, so a return that sets no kind leaves the replay in the outbox for
// a later try. The paths that set a kind have first taken the game out or tried to set it aside.
SendOutcome send_waiting_game(const ScoreClient& client, const WaitingGame& game,
                              double verdict_seconds, const std::atomic<bool>& stop,
                              const std::function<void(const std::string&)>& told) {
  SendOutcome outcome;
  const auto say = [&](const std::string& line) {
    outcome.lines.push_back(line);
    told(line);
  };
  // Checked before the file is read or the server asked: an expired run costs no exchange.
  if (run_expired(game.run, static_cast<long long>(std::time(nullptr)))) {
    say(aside(game, "expired", tr("game %1's run expired before it was sent", {which(game)})));
    outcome.kind = SendOutcome::kRefused;
    return outcome;
  }
  std::string text;
  if (!files::read_bounded(game.replay_path, kLongestReplay, files::ReadPart::kWhole, text)) {
    say(tr("cannot read %1; it waits in the outbox", {terminal_safe(game.replay_path)}));
    return outcome;
  }
  Exchange exchange;
  const auto id = client.send_game(game.run.run, text, exchange);
  if (!id) {
    if (exchange.status == 409) {  // taken before, its verdict told then
      take_out(game);
      say(tr("game %1 was sent before", {which(game)}));
      // Not kWaits: work() then goes on to the next game in its queue.
      outcome.kind = SendOutcome::kUnchecked;
    } else if (exchange.away()) {
      say(tr("%1; game %2 waits in %3",
             {exchange.problem.empty() ? tr("the score server is away") : exchange.problem,
              which(game), kOutboxFolder}));
    } else if (exchange.status == 422 && exchange.problem.find("real time") != std::string::npos) {
      // Sent before its run's real time had passed (a headless run): it waits until it has.
      say(tr("%1; it waits in the outbox",
             {refusal_line(game.game, exchange.status, exchange.problem)}));
    } else if (exchange.status == 422 && exchange.problem.find("expired") != std::string::npos) {
      say(aside(game, "expired", refusal_line(game.game, exchange.status, exchange.problem)));
      outcome.kind = SendOutcome::kRefused;
    } else {
      // What is left is a plain refusal, which sending again would not change, so the replay
      // leaves the queue of tries.
      say(aside(game, "refused", refusal_line(game.game, exchange.status, exchange.problem)));
      outcome.kind = SendOutcome::kRefused;
    }
    return outcome;
  }
  // Only an id from the server gets this far. From here a stop or a late verdict costs only the
  // news of it, as the server has the game.
  take_out(game);
  say(tr("game %1 sent", {which(game)}));
  outcome.kind = SendOutcome::kUnchecked;
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(verdict_seconds);
  double pause = 0.2;
  while (!stop && std::chrono::steady_clock::now() < until) {
    const auto verdict = client.game_status(*id, exchange);
    if (verdict && verdict->status != "queued") {
      say(verdict_line(game.game, *verdict));
      outcome.kind = verdict->status == "verified" ? SendOutcome::kVerified : SendOutcome::kRefused;
      return outcome;
    }
    // An answer that is neither a verdict nor a sign of the server being away ends the asking;
    // while it is away, the asking goes on until the time is up.
    if (!verdict && !exchange.away()) break;
    if (!sleep_unless_stopped(pause, stop)) break;
    // The pauses grow by half each time up to two seconds: 0.2, 0.3, 0.45, 0.675 and so on.
    pause = std::min(pause * 1.5, 2.0);
  }
  say(tr("game %1 waits for the server's check (game %2)", {which(game), *id}));
  return outcome;
}

ScoreSender::ScoreSender(const std::string& server, const std::string& name, const std::string& key,
                         std::string folder, std::optional<RunTicket> run)
    : client_(server, name, key, &stop_), folder_(std::move(folder)), run_(std::move(run)) {
  // Started in the body, once the members that work() uses at once are built.
  thread_ = std::thread([this] { work(); });
}

ScoreSender::~ScoreSender() { stop_sending(); }

void ScoreSender::stop_sending() {
  {
    // Under the lock, so that a thread between its look at the queue and its wait cannot miss
    // it: it either sees the stop or is already waiting when the notice comes.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // After finish() has joined the thread, the destructor's call finds nothing to join.
  if (thread_.joinable()) thread_.join();
}

void ScoreSender::send_waiting() {
  std::vector<std::string> problems;
  // The folder is read before the lock is taken, so that the disk does not hold up work() or
  // take_news().
  const auto games = waiting_games(folder_, client_.server(), problems);
  std::lock_guard lock(mutex_);
  for (const std::string& problem : problems) news_.push_back(problem);
  for (const WaitingGame& game : games) {
    if (std::find(queued_paths_.begin(), queued_paths_.end(), game.replay_path) !=
        queued_paths_.end()) {
      continue;
    }
    queued_paths_.push_back(game.replay_path);
    queue_.push_back(game);
  }
  changed_.notify_all();
}

void ScoreSender::game_ended(const Replay& replay) {
  if (!run_) return;
  std::string problem;
  if (!put_in_outbox(folder_, *run_, replay, problem)) {
    tell(tr("game %1 cannot wait to be sent: %2",
            {std::to_string(replay.header.claims.game), problem}));

    return;
  }
  send_waiting();  // this one, and any that the server was away for
}

std::vector<std::string> ScoreSender::take_news() {
  std::unique_lock lock(mutex_, std::try_to_lock);  // never waits on the sending thread
  // When the lock is busy the lines stay in news_ for the next call.
  if (!lock.owns_lock() || news_.empty()) return {};
  return std::exchange(news_, {});
}

void ScoreSender::finish(bool wait) {
  if (wait) {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: work() takes the last game out of it before sending, and busy_
    // covers that time.
    changed_.wait_for(lock, std::chrono::duration<double>(kFinishSeconds),
                      [this] { return queue_.empty() && !busy_; });
  }
  stop_sending();
}

void ScoreSender::tell(const std::string& line) {
  std::lock_guard lock(mutex_);
  news_.push_back(line);
}

void ScoreSender::work() {
  for (;;) {
    WaitingGame game;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      // Looked at before the queue, so games still queued at a stop are not sent; their replays
      // stay in the outbox.
      if (stop_) return;
      game = queue_.front();
      queue_.pop_front();
      busy_ = true;
    }
    const SendOutcome outcome =
        send_waiting_game(client_, game, kVerdictSeconds, stop_, [](const std::string&) {});
    std::lock_guard lock(mutex_);
    busy_ = false;
    // The path stays listed during the send, when the replay may still be in the folder, so that
    // send_waiting() does not queue it again.
    std::erase(queued_paths_, game.replay_path);
    const bool away = outcome.kind == SendOutcome::kWaits;
    for (const std::string& line : outcome.lines) {
      // A server that is away is told once, not for every game that waits for it.
      if (!(away && told_away_)) news_.push_back(line);
    }
    if (away) {
      told_away_ = true;
      // The rest wait too: tried again when the next game ends, or at the next start.
      for (const WaitingGame& left : queue_) std::erase(queued_paths_, left.replay_path);
      queue_.clear();
    } else {
      told_away_ = false;
    }
    changed_.notify_all();
  }
}

}  // namespace host
