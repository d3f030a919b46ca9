// The host program's command line. The game itself reads none of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct Screenshot {
  std::uint64_t vblank = 0;
  std::string path;
};

struct Options {
  bool headless = false;
  std::optional<long> time;
  std::string input_path;
  std::string frame_log_path;  // "-" for standard output
  std::vector<Screenshot> screenshots;
  std::optional<std::uint64_t> until;
  std::string record_path;
  std::string make_replay_path;  // the replay of the run's last game that ended, at its end
  std::string verify_path;       // a replay to check by running it, instead of a game
  bool unpaced_title = false;    // the title as fast as it computes, its pictures still shown
  std::string watch_path;        // a replay to check, then show: its game at its own speed
  std::uint64_t watch_game = 0;  // set by --watch: the game of the run that the replay shows
  std::uint64_t watch_end = 0;   // set by --watch: the blank that shows that game's results
  std::string watch_band;        // set by --watch: the replay's words (replay_band)
  bool replays = false;          // print the kept replays instead of a game
  std::string data_dir;          // the folder to play in; empty: the rule that --help tells
  int scale = 0;                 // 0: the largest whole multiple that fits the screen
  bool fullscreen = false;
  bool four_by_three = false;  // --aspect=4:3: each pixel 1.2 times as tall as wide
  bool aspect_given = false;   // --aspect named at all, so that it wins over kept settings
  // The score server (wins over the settings file's), a ranked run of all time or today's
  // run there before the first game, and a waiting replay to send instead of a game.
  std::string server;
  std::string name;
  bool ranked = false;
  bool daily = false;
  std::string submit_path;
  std::string run_id;  // --submit: the run the replay is of, when no sidecar tells it
  bool help = false;
  bool version = false;
};

// Where a headless run ends when no --until is given; a window runs for as long as it is open.
inline constexpr std::uint64_t kLongestRun = 5'000'000;

// Parses argv[1..]; on an error returns nothing and sets `error` to a one-line message.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);
std::string usage_text();

}  // namespace host
