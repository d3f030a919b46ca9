// Several games that share one best-score file, as two windows or two scripts started from the
// same folder do: the better best survives whatever order they end in, and two first runs at
// once both play.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/headless_run.h"

namespace {

namespace fs = std::filesystem;
using headless::Sandbox;

const std::string kTime = "--time=946684800";
const std::string kNewBest = std::string(31, ' ') + "You got HIGH SCORE !!";

// The recorded dodging game, its input cut after vblank `last`: the player then stands still
// until the first hit. The later the cut, the higher the score (no input at all: 35).
std::string dodging_until(long last) {
  std::ifstream in(std::string(PEMI2_SOURCE_DIR) + "/tests/data/replays/five_rounds.txt");
  std::string script;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] >= '0' && line[0] <= '9' && std::stol(line) > last) break;
    script += line + "\n";
  }
  return script;
}

// What each cut scores, as the game saves it.
struct Player {
  long cut;  // -1: no input
  const char* saved;
};
const Player kPlayers[] = {
    {-1, "35.000000"}, {500, "142.800000"}, {700, "194.600000"}, {900, "468.200000"}};

// A game started in the background in `dir`, its frame log going to `log` and its screen to
// `screen`.
pid_t start_game(const fs::path& dir, const Player& player, const fs::path& log,
                 const fs::path& screen) {
  std::vector<std::string> args = {PEMI2_BINARY, "--headless", "--data-dir=.", kTime,
                                   "--frame-log=" + log.string()};
  if (player.cut >= 0) {
    const fs::path script = log.string() + ".input";
    std::ofstream(script) << dodging_until(player.cut);
    args.push_back("--input=" + script.string());
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int null = open("/dev/null", O_WRONLY);
    if (out < 0 || null < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(out, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int exit_status_of(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The screen as the game left it on its standard output, 25 rows.
std::vector<std::string> screen_rows(const fs::path& screen) {
  std::istringstream in(headless::read_file(screen));
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  rows.resize(25);
  return rows;
}

// A game stopped in play (SIGSTOP, once its frame log, a FIFO that runs only a few blanks
// ahead of it, shows the score): it has read the best and not yet saved.
class PausedGame {
 public:
  PausedGame(const Sandbox& sandbox, const Player& player, const std::string& name)
      : screen_(sandbox.beside(name + ".out")) {
    const fs::path fifo = sandbox.beside(name + ".jsonl");
    if (mkfifo(fifo.c_str(), 0600) != 0) return;
    // The pipe is made small before the game can write to it: the game then runs at most the
    // pipe and its own buffer (some 8 KB of lines) ahead of what is read here, whatever the
    // machine's load, and a game that ends soon after its score shows is paused before then.
    // `holder` opens the pipe without waiting for a writer, and is one until the game is.
    const int holder = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (holder < 0) return;
    const bool small = fcntl(holder, F_SETPIPE_SZ, 4096) >= 0;
    log_ = std::fopen(fifo.c_str(), "re");
    if (small && log_) pid_ = start_game(sandbox.dir(), player, fifo, screen_);
    pollfd first{log_ ? fileno(log_) : -1, POLLIN, 0};
    const bool wrote = pid_ > 0 && poll(&first, 1, 120000) == 1;
    close(holder);  // the log now ends when the game's end of it closes
    if (!wrote) return;
    bool in_play = false;
    for (std::string line; !in_play && next_line(line);) {
      in_play = line.find("Score ") != std::string::npos;
    }
    paused_ = in_play && kill(pid_, SIGSTOP) == 0;
  }
  ~PausedGame() {
    if (log_) std::fclose(log_);
  }
  PausedGame(const PausedGame&) = delete;
  PausedGame& operator=(const PausedGame&) = delete;

  bool paused() const { return paused_; }
  // Lets it play to its end, reading its log meanwhile.
  void resume() {
    kill(pid_, SIGCONT);
    drain_ = std::thread([this] {
      for (std::string line; next_line(line);) {
      }
      status_ = exit_status_of(pid_);
    });
  }
  // Its exit status, once it has ended, and its screen then.
  int finish() {
    if (drain_.joinable()) drain_.join();
    return status_;
  }
  std::vector<std::string> screen() const { return screen_rows(screen_); }

 private:
  bool next_line(std::string& line) {
    char* text = nullptr;
    std::size_t room = 0;
    const bool got = getline(&text, &room, log_) > 0;
    if (got) line = text;
    std::free(text);
    return got;
  }
  fs::path screen_;
  pid_t pid_ = -1;
  std::FILE* log_ = nullptr;
  bool paused_ = false;
  std::thread drain_;
  int status_ = -1;
};

// Games that each beat the best they read (0.5) end one after another, the best of them first
// or all at once: the best of them is what stays, and every screen is what the game draws.
TEST(SharedScoreFile, AGameThatEndsLaterNeverSavesOverABetterBest) {
  struct Case {
    const char* what;
    std::vector<std::size_t> players;  // indices into kPlayers, in the order they end
    bool at_once;
    int rounds;
  };
  const Case cases[] = {
      {"a worse game ends after a better one", {3, 0}, false, 20},
      {"four games, the best ends first", {3, 1, 0, 2}, false, 5},
      {"four games end at once", {0, 3, 1, 2}, true, 10},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < c.rounds; ++round) {
      SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
      Sandbox sandbox;
      sandbox.write("PEMI2.DAT", "0.5");
      std::vector<std::unique_ptr<PausedGame>> games;
      for (std::size_t player : c.players) {
        games.push_back(std::make_unique<PausedGame>(sandbox, kPlayers[player],
                                                     "game" + std::to_string(games.size())));
        ASSERT_TRUE(games.back()->paused());
      }
      for (auto& game : games) {
        game->resume();
        if (!c.at_once) {
          EXPECT_EQ(game->finish(), 0);
        }
      }
      for (auto& game : games) {
        EXPECT_EQ(game->finish(), 0);
        const auto rows = game->screen();
        EXPECT_EQ(rows[12], kNewBest) << "it beat the best it read, and says so";
        EXPECT_EQ(rows[23], "") << "no failed save to speak of";
      }
      EXPECT_EQ(sandbox.read("PEMI2.DAT"), kPlayers[3].saved) << "the better best stays";
      for (const auto& entry : fs::directory_iterator(sandbox.dir())) {
        EXPECT_EQ(entry.path().filename(), "PEMI2.DAT") << "nothing beside it";
      }
    }
  }
}

// Two first runs at once in a folder without the file (the menu entry clicked twice): the one
// that finds the other's new file reads it and plays on; neither ends after the title.
TEST(SharedScoreFile, TwoFirstRunsAtOnceBothPlay) {
  constexpr int kPairs = 40;
  for (int pair = 0; pair < kPairs; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    Sandbox sandbox;
    const pid_t first =
        start_game(sandbox.dir(), kPlayers[0], sandbox.beside("a.jsonl"), sandbox.beside("a.out"));
    const pid_t second =
        start_game(sandbox.dir(), kPlayers[0], sandbox.beside("b.jsonl"), sandbox.beside("b.out"));
    EXPECT_EQ(exit_status_of(first), 0);
    EXPECT_EQ(exit_status_of(second), 0);
    for (const char* game : {"a", "b"}) {
      const auto rows = screen_rows(sandbox.beside(std::string(game) + ".out"));
      EXPECT_EQ(rows[8], std::string(33, ' ') + "----GAME OVER----") << game << " played";
    }
    EXPECT_EQ(sandbox.read("PEMI2.DAT"), "3000.000000");
  }
}

}  // namespace
