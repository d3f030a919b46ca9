/*
 * Runs a replay again and compares the outcome with what its header claims. load_and_verify reads
 * the file and prints the claims, then verify_replay gets a check replay, from the caller's run or
 * from a child process, and difference compares the two sets of claims. The check comes back in
 * three forms that must stay apart: nothing when the run could not be made, an empty string when
 * it gave no replay, else the replay's text. prepare_run_folder sets up the state the run starts
 * from.
 */
#include "replay/replay_verify.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "dos/dos_services.h"
#include "files/durable_file.h"
#include "game_facts.h"
#include "machine/vblank_clock.h"
#include "replay/replay_child.h"
#include "replay/scratch_folder.h"
#include "run/crc32.h"
#include "text/terminal_text.h"
#include "text/words.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLargestPicture = 16u << 20;

std::string hex32(std::uint32_t value) {
  // Eight hex digits and the closing null.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

bool write_file(const std::string& path, const std::string& bytes) {
  return files::write_and_rename(path, bytes.data(), bytes.size(), files::Place::kReplace);
}

std::string absolute(const std::string& path) {
  std::error_code failed;
  const fs::path whole = fs::absolute(path, failed);
  return failed ? path : whole.string();
}

// What differs between the claims and what this build's run gave, or "" when nothing does.
std::string difference(const ReplayClaims& claimed, const ReplayClaims& found) {
  // Compared first, since a score says little when it belongs to another game. With game 3 claimed
  // at blank 9000 and game 2 found at 7000, this line is given whatever the scores are.
  if (found.game != claimed.game || found.end != claimed.end) {
    return tr("this build ends game %1 at blank %2 with %3; the replay claims game %4 at blank %5",
              {std::to_string(found.game), std::to_string(found.end),
               describe_result(found.score, found.round), std::to_string(claimed.game),
               std::to_string(claimed.end)});
  }
  if (found.score != claimed.score || found.round != claimed.round) {
    return tr(
        "this build makes %1; the replay claims %2",
        {describe_result(found.score, found.round), describe_result(claimed.score, claimed.round)});
  }
  // Reached only when game, end blank, score and round all agree, so the runs parted somewhere in
  // the frames without changing the result.
  if (found.log_crc != claimed.log_crc) {
    return tr("the same result, but the frame log differs (crc %1; the replay claims %2)",
              {hex32(found.log_crc), hex32(claimed.log_crc)});
  }
  return "";
}

Verdict refused(const std::string& why, const ReplayHeader& header) {
  std::string line = tr("not verified: %1", {why});
  // Another version may explain the difference, so it is named; with equal versions the line stays
  // short.
  if (header.version != PEMI2_VERSION) {
    line += tr(" (made by pemi2 %1, this is %2)", {header.version, PEMI2_VERSION});
  }
  return {false, line};
}

}  // namespace

std::string prepare_run_folder(const Replay& replay, const std::string& folder) {
  const ReplayHeader& header = replay.header;
  if (header.picture) {
    std::string picture;
    // A picture that cannot be read and one with another CRC get the same answer. The bytes
    // written below are the ones checked here, not a second reading.
    if (!dos_read_file(TITLE_PICTURE_FILE, kLargestPicture, DosRead::kWhole, picture) ||
        crc32_update(0, reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size()) !=
            *header.picture) {
      return tr("the title picture it was made with (crc %1) is not in the game's folder",
                {hex32(*header.picture)});
    }
    if (!write_file(folder + "/" + TITLE_PICTURE_FILE, picture)) {
      return tr("cannot copy the title picture: %1", {std::strerror(errno)});
    }
  }
  if (!write_file(folder + "/" + kPlayedReplay, format_replay(replay))) {
    return tr("cannot write the replay to run: %1", {std::strerror(errno)});
  }
  // "none" writes no file, so that the run begins without a best score, as the recorded one did.
  if (header.best != "none" && !write_file(folder + "/" + BEST_SCORE_FILE, header.best + "\n")) {
    return tr("cannot write its best score: %1", {std::strerror(errno)});
  }
  return "";
}

namespace {

// A best score as a player reads it: "3222.2" for the file's "3222.200000".
std::string plain_best(std::string best) {
  // Only a plain decimal may lose its zeros: cutting them from "3200" would leave "32", and from
  // "1.5e+10" "1.5e+1".
  if (best.find_first_of("eE") != std::string::npos || best.find('.') == std::string::npos) {
    return best;
  }
  // The point stops the search, so zeros before it stay: "3200.000000" becomes "3200." here and
  // "3200" below.
  best.erase(best.find_last_not_of('0') + 1);
  if (best.back() == '.') best.pop_back();
  return best;
}

// How long the run had played by `blank`: "4 min 14 s".
std::string run_time(std::uint64_t blank) {
  const auto seconds = static_cast<std::uint64_t>(static_cast<double>(blank) / pc98::kRefreshHz);
  const std::uint64_t hours = seconds / 3600, minutes = seconds / 60 % 60;
  // Built from the smallest unit outwards: 3725 seconds give "5 s", then "2 min 5 s", then "1 h 2
  // min 5 s". Past an hour the minutes are named even when they are 0.
  std::string text = tr("%1 s", {std::to_string(seconds % 60)});
  if (hours > 0 || minutes > 0) text = tr("%1 min %2", {std::to_string(minutes), text});
  if (hours > 0) text = tr("%1 h %2", {std::to_string(hours), text});
  return text;
}

}  // namespace

std::string describe_claims(const ReplayHeader& header) {
  const ReplayClaims& claims = header.claims;
  const std::string best = header.best == "none"
                               ? tr("no best score yet")
                               : tr("a best score of %1", {plain_best(header.best)});
  return tr(
      "game %1 of a run by pemi2 %2, begun with %3: claims %4, its results shown %5 into the run "
      "(blank %6), frame log crc %7",
      {std::to_string(claims.game), header.version, best,
       describe_result(claims.score, claims.round), run_time(claims.end),
       std::to_string(claims.end), hex32(claims.log_crc)});
}

namespace {

// Returns nothing, with `failure` set, when the run could not be made, and "" when it ran but left
// no replay to read. The text is read into memory before returning, as the folder goes with
// `scratch`.
std::optional<std::string> check_in_scratch_folder(const Replay& replay, std::string& failure) {
  const ReplayHeader& header = replay.header;
  const ScratchFolder scratch(make_scratch_folder());
  if (scratch.path().empty()) {
    failure = tr("no scratch folder to run it in: %1", {std::strerror(errno)});
    return std::nullopt;
  }
  if (std::string failed = prepare_run_folder(replay, scratch.path()); !failed.empty()) {
    failure = failed;
    return std::nullopt;
  }
  // The child plays the replay as it was read, never the file again by its name: that may
  // be a pipe read once, or a file changed since.
  const std::string input = scratch.path() + "/" + kPlayedReplay;
  // The child writes its own replay under a name other than kPlayedReplay, so that reading it back
  // can never pick up the input instead.
  const std::string program = this_program(), check = scratch.path() + "/check.pemi2replay";
  const int status =
      program.empty()
          ? -1
          : run_child({program, "--headless", "--data-dir=" + scratch.path(),
                       "--input=" + absolute(input), "--until=" + std::to_string(header.claims.end),
                       "--make-replay=" + check},
                      scratch.path() + "/run.txt");
  // Stands both for a program whose own path is unknown and for a child that could not be run. Any
  // other status means that it ran, and is judged below.
  if (status == -1) {
    failure = tr("this program could not be run to check it");
    return std::nullopt;
  }
  std::string text;
  // A child that ended with an error has its replay ignored, even if it wrote one.
  if (status != 0 || !files::read_bounded(check, kLongestReplay, files::ReadPart::kWhole, text)) {
    text.clear();  // no game ended
  }
  return text;
}

}  // namespace

// The work is in a function of its own so that its ScratchFolder is destroyed before
// end_if_signalled is called. With the two merged, a process ending there would leave the folder
// behind.
std::optional<std::string> run_check_child(const Replay& replay, std::string& failure) {
  auto check = check_in_scratch_folder(replay, failure);
  end_if_signalled();  // the scratch folder is gone by now
  return check;
}

Verdict verify_replay(const Replay& replay, const std::string& replay_path, const CheckRun& run) {
  const ReplayHeader& header = replay.header;
  std::string failure;
  // `replay_path` goes only to the front end's run; the child gets the replay already read.
  const auto check = run ? run(replay_path, header, failure) : run_check_child(replay, failure);
  if (!check) return refused(failure, header);
  std::string error;
  // An empty check and one that does not parse end in the same refusal, that no game ended by the
  // claimed blank.
  const auto found = check->empty() ? std::nullopt : parse_replay(*check, "check", error);
  if (!found) {
    return refused(
        tr("by blank %1 no game ends in this build", {std::to_string(header.claims.end)}), header);
  }
  const std::string differs = difference(header.claims, found->header.claims);
  if (!differs.empty()) return refused(differs, header);
  // The claimed result can be named here, as difference has found it equal to the run's.
  return {true, tr("verified: %1", {describe_result(header.claims.score, header.claims.round)})};
}

std::optional<Replay> load_and_verify(const std::string& replay_path, const CheckRun& run) {
  std::string error;
  auto replay = load_replay(replay_path, error);
  if (!replay) {
    std::fprintf(stderr, "pemi2: %s\n", terminal_safe(error).c_str());
    return std::nullopt;
  }
  std::printf("%s\n", terminal_safe(replay_path + ": " + describe_claims(replay->header)).c_str());
  const Verdict verdict = verify_replay(*replay, replay_path, run);
  std::printf("%s\n", terminal_safe(verdict.line).c_str());
  // A verdict that could not be written out counts as not confirmed, so run_verify returns 0 only
  // when the flush succeeded too.
  if (std::fflush(stdout) != 0 || !verdict.confirmed) return std::nullopt;
  return replay;
}

int run_verify(const std::string& replay_path, const CheckRun& run) {
  return load_and_verify(replay_path, run) ? 0 : 1;
}

}  // namespace host
