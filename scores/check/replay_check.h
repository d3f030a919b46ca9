// The score server's check of one submitted replay: the game's own --verify, played by the
// pemi2-scores-check program as a child shut in a scratch folder of its own, under limits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "replay/replay_file.h"

namespace scores {

struct CheckLimits {
  double cpu_seconds = 60;                    // whole seconds, rounded up
  std::uint64_t memory_bytes = 512ull << 20;  // its address space
};

struct ParsedReplay {
  bool parsed = false;
  std::string reason;  // one line, terminal-safe, when it did not parse: why
  host::ReplayHeader header;
  std::optional<long> time;  // its `time` line
};

// Reads the replay's text without playing it: what it claims and its run's clock, or why it
// is not a replay (too large, malformed, its game ending past kLongestReplayBlanks).
ParsedReplay parse_submitted_replay(const std::string& replay_text);

struct CheckResult {
  bool verified = false;
  std::string reason;         // one line (terminal-safe) when refused: why
  host::ReplayClaims claims;  // as the replay claims them (when it parsed)
  std::optional<long> time;   // the replay's `time` line
  double cpu_seconds = 0;     // CPU the child used (user+system)
  // Not the replay's fault: the server could not check it (no scratch folder, no child, no
  // title picture, no system-call filter). Worth trying again later; never a ranking.
  bool server_fault = false;
};

struct Checker {
  std::string program;        // the pemi2-scores-check executable
  std::string title_picture;  // the game's qx2.pi, that replays of its runs name
};

// Parses the replay, then plays it in a child and compares its claims with the child's own
// replay. Thread-safe (no current folder, no process-wide state but a once-told note);
// blocks until the child is done. A crash or a limit hit is a refusal with its reason.
CheckResult check_replay(const std::string& replay_text, const CheckLimits& limits,
                         const Checker& checker);

}  // namespace scores
