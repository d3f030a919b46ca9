// Checks what a replay claims by running it: a headless child of this same program plays the
// run in a scratch folder that holds the best score and the title picture the run started
// with, never the viewer's own, and makes its own replay of the game; the two are compared.
#pragma once

#include <optional>
#include <string>

#include "replay/replay_file.h"

namespace host {

struct Verdict {
  bool confirmed = false;
  std::string line;  // "verified: 46597 in round 5", or what differs
};

// What the header says, in one line.
std::string describe_claims(const ReplayHeader& header);

// Runs the replay at `replay_path` headless up to its end blank, from the best score and title
// picture its header names, and gives back the replay that run made of its last ended game
// ("" when none ended); nothing, with `failure` set, when it could not be run.
// A plain function: the page's waits for it through Asyncify, which no std:: frame may lie under.
using CheckRun = std::optional<std::string> (*)(const std::string& replay_path,
                                                const ReplayHeader& header, std::string& failure);
// The check run of a desktop: a child of this program in a scratch folder, playing the replay
// as it was read; the title picture, where the replay names one, is taken from the current
// folder (the game's) when it is the same file.
std::optional<std::string> run_check_child(const Replay& replay, std::string& failure);

// `run`: the front end's check run, or empty for run_check_child.
Verdict verify_replay(const Replay& replay, const std::string& replay_path, const CheckRun& run);

// The name, in a folder prepare_run_folder made, of the replay as it was read.
inline constexpr const char* kPlayedReplay = "played.pemi2replay";
// Puts the best score and the title picture (from the current folder, when it is the same
// file) that the replay's run started with into `folder`, and the replay itself as it was
// read (kPlayedReplay); "" or what failed.
std::string prepare_run_folder(const Replay& replay, const std::string& folder);

// Reads and checks the replay, printing its claims and the verdict: the replay when this
// build confirms it; else nothing, the reason told.
std::optional<Replay> load_and_verify(const std::string& replay_path, const CheckRun& run);

// --verify: prints the claims and the verdict; 0 when this build confirms them, else 1.
int run_verify(const std::string& replay_path, const CheckRun& run);

}  // namespace host
