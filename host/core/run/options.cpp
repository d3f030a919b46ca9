/*
 * Turns the command line's words into an Options value, and holds the text that --help shows.
 * parse_options() looks each word up in kOptions, then either sets the flag the row points to or
 * hands the value to the row's take function, which checks and stores it. A word not in the table
 * goes to refuse_unknown(), which asks near_miss() for a name to suggest. The first problem ends
 * the parse with one message and no Options; rules between options are checked once all words are
 * read.
 */
#include "run/options.h"

#include <algorithm>

#include "ranked/ranked_run.h"
#include "text/whole_number.h"
#include "text/words.h"

namespace host {

namespace {

// Each option that takes a value stores it and returns "", or returns why it refuses it.
using TakeValue = std::string (*)(Options&, const std::string& value);

// Exactly one of flag and take is set in a row. parse_options() looks at flag first and otherwise
// calls take without a test for null, so a row with neither would crash.
struct OptionRule {
  const char* name;
  bool Options::*flag;  // set by a flag, which takes no value; else
  TakeValue take;
};

// Uses the same parser and range text as a script's time line, so both accept the same values.
// Given twice, the later value stays.
std::string take_time(Options& options, const std::string& value) {
  const auto seconds = parse_calendar_time(value);
  if (!seconds) {
    return tr("--time wants %1, not '%2'", {calendar_time_range(), value});
  }
  options.time = *seconds;
  return "";
}

// Splits at the first colon only, so the file name may hold more of them: "120:a:b.png" is vblank
// 120 and file "a:b.png". A value without a colon, or with nothing after it, is refused. Each use
// adds a screenshot instead of replacing the one before.
std::string take_screenshot(Options& options, const std::string& value) {
  const auto colon = value.find(':');
  const auto vblank = colon == std::string::npos || colon + 1 == value.size()
                          ? std::nullopt
                          : parse_whole_number(value.substr(0, colon), Sign::kNone);
  if (!vblank) return tr("--screenshot wants V:FILE with a vblank number, not '%1'", {value});
  options.screenshots.push_back({static_cast<std::uint64_t>(*vblank), value.substr(colon + 1)});
  return "";
}

std::string take_until(Options& options, const std::string& value) {
  const auto vblank = parse_whole_number(value, Sign::kNone);
  if (!vblank) return tr("--until wants a vblank number, not '%1'", {value});
  options.until = static_cast<std::uint64_t>(*vblank);
  return "";
}

std::string take_scale(Options& options, const std::string& value) {
  const auto scale = parse_whole_number(value, Sign::kNone);
  // 0 is refused although Options::scale starts at 0, where it means that no scale was chosen. The
  // range is checked before the cast, so the narrowing to int loses nothing.
  if (!scale || *scale < 1 || *scale > 16) {
    return tr("--scale wants a whole number from 1 to 16, not '%1'", {value});
  }
  options.scale = static_cast<int>(*scale);
  return "";
}

std::string take_aspect(Options& options, const std::string& value) {
  if (value != "4:3" && value != "square")
    return tr("--aspect wants 4:3 or square, not '%1'", {value});
  options.four_by_three = value == "4:3";
  // "square" leaves four_by_three at its default of false, so only this tells a request for square
  // from no request at all.
  options.aspect_given = true;
  return "";
}

std::string take_server(Options& options, const std::string& value) {
  // An empty problem means the address is accepted; otherwise its text becomes the end of the
  // message.
  if (const std::string problem = server_url_problem(value); !problem.empty()) {
    return tr("--server wants %1", {problem});
  }
  options.server = value;
  return "";
}

// Makes one plain function for each string member, since TakeValue is a function pointer and
// cannot carry the member along. The value is stored unchecked, and --name and --run use it too
// though they hold no path.
template <std::string Options::*path>
std::string take_path(Options& options, const std::string& value) {
  options.*path = value;
  return "";
}

// near_miss() walks this table as well, so a new row is also offered for mistyped words, and at
// equal distance the earlier row wins. The help text is not made from it: a new option needs its
// line in usage_text() too.
constexpr OptionRule kOptions[] = {
    {"--headless", &Options::headless, nullptr},
    {"--fullscreen", &Options::fullscreen, nullptr},
    {"--unpaced-title", &Options::unpaced_title, nullptr},
    {"--help", &Options::help, nullptr},
    {"-h", &Options::help, nullptr},
    {"--version", &Options::version, nullptr},
    {"--time", nullptr, take_time},
    {"--input", nullptr, take_path<&Options::input_path>},
    {"--frame-log", nullptr, take_path<&Options::frame_log_path>},
    {"--record", nullptr, take_path<&Options::record_path>},
    {"--data-dir", nullptr, take_path<&Options::data_dir>},
    {"--make-replay", nullptr, take_path<&Options::make_replay_path>},
    {"--verify", nullptr, take_path<&Options::verify_path>},
    {"--watch", nullptr, take_path<&Options::watch_path>},
    {"--replays", &Options::replays, nullptr},
    {"--screenshot", nullptr, take_screenshot},
    {"--until", nullptr, take_until},
    {"--scale", nullptr, take_scale},
    {"--aspect", nullptr, take_aspect},
    {"--server", nullptr, take_server},
    {"--name", nullptr, take_path<&Options::name>},
    {"--ranked", &Options::ranked, nullptr},
    {"--daily", &Options::daily, nullptr},
    {"--submit", nullptr, take_path<&Options::submit_path>},
    {"--run", nullptr, take_path<&Options::run_id>},
};

// Edits (insertions, deletions, changes, swaps of neighbours) between two short words.
std::size_t typing_distance(const std::string& a, const std::string& b) {
  // d[i][j] is the least number of edits between the first i letters of a and the first j of b.
  // Row 0 and column 0 are pure insertions or deletions; every other cell builds on cells already
  // filled, and the last one is the answer.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Two neighbours swapped cost one edit instead of two changes: "tmie" against "time" gives
      // 1. The tests on i and j keep the look two letters back inside both words.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string without_dashes(const std::string& word) {
  // A word of dashes alone has no other character to find; npos is then brought down to its length
  // and the result is "".
  return word.substr(std::min(word.find_first_not_of('-'), word.size()));
}

// The option a mistyped word most likely meant, with any number of dashes: one slip in a
// short name or two in a long one, else the one name it begins; "" when none is that close.
std::string near_miss(const std::string& word) {
  const std::string typed = without_dashes(word);
  std::string best, begun;
  // 3 is one more than the largest distance allowed below, so the first name close enough is
  // always taken.
  std::size_t best_distance = 3, names_begun = 0;
  for (const OptionRule& rule : kOptions) {
    const std::string name = without_dashes(rule.name);
    // Short names get less slack, or nearly any short word would match them. "sclae" is one swap
    // from "scale" (5 letters, 1 allowed); "h" must match exactly, so "--h" suggests "-h".
    const std::size_t allowed = name.size() >= 6 ? 2 : name.size() >= 3 ? 1 : 0;
    const std::size_t distance = typing_distance(typed, name);
    if (distance <= allowed && distance < best_distance) {
      best = rule.name;
      best_distance = distance;
    }
    // Counts the names that the typed word begins. "--full" begins only --fullscreen and suggests
    // it; "--s" begins --screenshot, --scale, --server and --submit, so it suggests nothing. An
    // empty word is left out because it begins every name.
    if (!typed.empty() && name.rfind(typed, 0) == 0 && begun != rule.name) {
      begun = rule.name;
      ++names_begun;
    }
  }
  // A close spelling wins over a beginning, however many names the word begins.
  return !best.empty() ? best : names_begun == 1 ? begun : "";
}

// A word with a leading dash is reported by its name alone, without "=value"; any other word is
// quoted whole. Both get a suggestion, so a bare "fullscreen" leads to --fullscreen.
std::string refuse_unknown(const std::string& arg, const std::string& name) {
  const std::string meant = near_miss(name);
  const bool option = arg.rfind("-", 0) == 0;
  if (meant.empty()) {
    return option ? tr("unknown option %1", {name})
                  : tr("unexpected argument '%1' (the game takes none)", {arg});
  }
  return option
             ? tr("unknown option %1; did you mean %2?", {name, meant})
             : tr("unexpected argument '%1' (the game takes none); did you mean %2?", {arg, meant});
}

}  // namespace

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
  Options options;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string& arg = args[at];
    const auto equals = arg.find('=');
    // Only the first '=' divides: "--input=a=b" has the value "a=b". Without one, equals is npos
    // and substr gives the whole word.
    const std::string name = arg.substr(0, equals);
    const bool has_value = equals != std::string::npos;
    std::string value = has_value ? arg.substr(equals + 1) : std::string();
    const OptionRule* rule = nullptr;
    for (const OptionRule& candidate : kOptions) {
      // Names must match in full; a shortened name is never accepted here, only suggested by
      // refuse_unknown().
      if (name == candidate.name) rule = &candidate;
    }
    if (!rule) {
      error = refuse_unknown(arg, name);
      return std::nullopt;
    }
    if (rule->flag) {
      // Even "--headless=" with nothing after it is refused. A flag never takes the next word
      // either: that word is parsed as an argument of its own.
      if (has_value) {
        error = tr("option %1 takes no value", {name});
        return std::nullopt;
      }
      options.*(rule->flag) = true;
      continue;
    }
    // "--opt value" as well as "--opt=value"; a next word that is an option is not a value.
    if (!has_value && at + 1 < args.size() && args[at + 1].rfind("--", 0) != 0) {
      // Moving at on keeps the loop from reading the value again as an argument. Only two leading
      // dashes rule a word out, so "--frame-log -" gets "-"; a value that does begin with two
      // dashes has to be given after '='.
      value = args[++at];
    }
    // Reached by "--input=", by "--input" as the last word and by "--input" before another option.
    // The take functions therefore never see an empty value.
    if (value.empty()) {
      error = tr("option %1 needs a value (%1=... or %1 ...)", {name});
      return std::nullopt;
    }
    if (std::string refused = rule->take(options, value); !refused.empty()) {
      error = refused;
      return std::nullopt;
    }
  }
  // Checked after the loop, so the order in which the options were given does not matter.
  if (options.ranked && options.daily) {
    error = tr("--ranked and --daily each take a run of their own: name one");
    return std::nullopt;
  }
  if (!options.run_id.empty() && options.submit_path.empty()) {
    error = tr("--run names the run of a replay that --submit sends");
    return std::nullopt;
  }
  // --help and --version only set their flags here and do not cut the parse short: a bad word
  // after --help is still an error.
  return options;
}

std::string usage_text() {
  // A paragraph a text, so that a translation may break its lines where its own words do.
  std::string text;
  // The literals of a paragraph join into a single argument for tr(). The empty lines between
  // paragraphs are added outside it, so a translation need not supply them.
  text +=
      tr("usage: pemi2 [options]   (a value after = or a space: --scale=2, --scale 2)\n"
         "  --headless            no window; emulated time runs as fast as it computes\n"
         "  --time=SECONDS        the calendar time the machine's clock reports\n"
         "  --input=FILE          mouse input script\n"
         "  --frame-log=FILE      one JSON line per vertical blank ('-': standard output)\n"
         "  --screenshot=V:FILE   PNG of the screen at vertical blank V (repeatable)\n"
         "  --until=V             end the run at vertical blank V\n"
         "  --record=FILE         write the session's mouse input as an input script\n"
         "  --make-replay=FILE    at the run's end, the replay of its last game that ended\n"
         "  --verify=FILE         run a replay headless and say whether it gives what it\n"
         "                        claims (status 0) or not (status 1)\n"
         "  --watch=FILE          check a replay, then show its game in the window (the\n"
         "                        games before it fast); the mouse is not the game's:\n"
         "                        Space pauses, F held doubles the speed, Esc or the\n"
         "                        right button leaves; at its end, Enter (or a click)\n"
         "                        plays a game of your own\n"
         "  --replays             list the replays kept in the game's folder, the best\n"
         "                        first, then the recent games, newest first\n"
         "  --scale=N             window size as a multiple of 640 x 400\n"
         "  --fullscreen          start in fullscreen (Alt+Enter toggles)\n"
         "  --unpaced-title       the title as fast as it computes, to the first frame\n"
         "  --aspect=4:3          show the picture as a 4:3 monitor did (default: square)\n"
         "  --data-dir=DIR        play in DIR (made if missing), as it is; see Files\n"
         "  --server=URL          the score server (else the settings' server = URL);\n"
         "                        without one, nothing goes over the network (headless:\n"
         "                        only this option names one)\n"
         "  --name=NAME           the name games are ranked under (else name = NAME)\n"
         "  --ranked, --daily     take a ranked run, or today's run, from the server\n"
         "                        before the first game; each game's replay goes there\n"
         "  --submit=FILE         send a waiting replay (of replays/outbox/) and wait\n"
         "                        for its verdict: status 0 when it is ranked\n"
         "  --run=ID              with --submit: the run of a replay without a sidecar\n"
         "  -h, --help, --version print and exit\n");
  text += "\n";
  text +=
      tr("Controls: a click into the window captures the mouse, and the disc follows it;\n"
         "Esc (or leaving the window) releases it and pauses the game until the next\n"
         "click; Alt+Enter toggles fullscreen; F12 saves a screenshot into the pictures\n"
         "folder (xdg-user-dir PICTURES, else the home folder). At the results, the left\n"
         "button starts another game and the right button ends the program. L at the\n"
         "first frame's card lists your kept replays (Up, Down and Enter, or a click, to\n"
         "watch one; Esc back).\n");
  text += "\n";
  text +=
      tr("Files: the game reads its title picture qx2.pi and keeps its best score in\n"
         "PEMI2.DAT (names in any case) in the folder it plays in: the folder that\n"
         "--data-dir names; else the current folder when that holds either file, and\n"
         "always for a headless run; else ${XDG_DATA_HOME:-~/.local/share}/pemi2, made\n"
         "if missing, which shows the installed title picture in place unless it holds\n"
         "a qx2.pi of its own. A run that plays elsewhere than where it was started\n"
         "says where, once. Files that options name are taken from the folder it was\n"
         "started in. A window run keeps replays of its games there: the best score's\n"
         "game in replays/best.pemi2replay, the ten last in replays/recent/ (--watch=FILE\n"
         "shows one, --verify=FILE checks it). The window keeps its size, fullscreen,\n"
         "aspect, server, name and language (auto, ja or en) in pemi2.conf:\n"
         "${XDG_CONFIG_HOME:-~/.config}/pemi2/, on Windows %APPDATA%\\pemi2\\.\n");
  text += "\n";
  text +=
      tr("Ranked play: with a server set, the window's first card offers free play (a\n"
         "click), a ranked run (R) or today's run (D). Replays wait for the server in\n"
         "replays/outbox/ (each with a .pemi2send sidecar naming its run) and go at the\n"
         "next start; one whose run expired moves to replays/outbox/expired/. The player\n"
         "key, made at first use, is pemi2.key beside pemi2.conf (mode 0600).\n");
  text += "\n";
  // Describes what InputScriptReader::advance() accepts; a change to the fields, the range of
  // BUTTONS or the place of the time line there has to be told here as well.
  text +=
      tr("Input scripts: one line \"V DX DY BUTTONS\" per change: at vertical blank V the\n"
         "mouse moves by DX, DY counts and its buttons become BUTTONS (0 none, 1 left, 2\n"
         "right, 3 both); a first line \"time SECONDS\" sets the clock; lines starting with\n"
         "'#' are comments. The manual page pemi2(6) tells more.\n");
  text += "\n";
  text +=
      tr("Exit status: the game's own when it ends (0), 0 when the run is ended; 1 when no\n"
         "window or game folder can be made, or on an internal fault; 2 for a bad option\n"
         "or input script; 3 when a file an option names cannot be written (the run\n"
         "stops there).\n");
  return text;
}

}  // namespace host
