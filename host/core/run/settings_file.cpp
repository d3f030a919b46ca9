#include "run/settings_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

#include "files/durable_file.h"
#include "ranked/ranked_run.h"
#include "run/save_failure.h"
#include "text/byte_order_mark.h"
#include "text/language_choice.h"
#include "text/terminal_text.h"
#include "text/whole_number.h"
#include "text/words.h"

namespace host {

namespace {

// Far more than the file ever holds; a longer one is not ours.
constexpr std::size_t kLongestFile = 4096;
constexpr int kLargestSide = 16384;

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::optional<bool> yes_or_no(const std::string& value) {
  if (value == "yes" || value == "true" || value == "on") return true;
  if (value == "no" || value == "false" || value == "off") return false;
  return std::nullopt;
}

std::optional<int> side(const std::string& text) {
  const auto n = parse_whole_number(text, Sign::kNone);
  if (!n || *n < 1 || *n > kLargestSide) return std::nullopt;
  return static_cast<int>(*n);
}

// "auto", a multiple ("2") or a size in pixels ("1280x800"); false if it is none of those.
bool take_size(const std::string& value, Settings& settings) {
  settings.scale = settings.width = settings.height = 0;
  if (value == "auto") return true;
  const auto x = value.find_first_of("xX");
  if (x == std::string::npos) {
    const auto scale = parse_whole_number(value, Sign::kNone);
    if (!scale || *scale < 1 || *scale > 16) return false;
    settings.scale = static_cast<int>(*scale);
    return true;
  }
  const auto width = side(value.substr(0, x)), height = side(value.substr(x + 1));
  if (!width || !height) return false;
  settings.width = *width;
  settings.height = *height;
  return true;
}

// Why the line "key = value" cannot be taken; "" when it is taken.
std::string take_line(const std::string& key, const std::string& value, Settings& settings) {
  if (key == "size") {
    return take_size(value, settings) ? "" : tr("size wants auto, N or WIDTHxHEIGHT");
  }
  if (key == "fullscreen") {
    const auto on = yes_or_no(value);
    if (on) settings.fullscreen = *on;
    return on ? "" : tr("fullscreen wants yes or no");
  }
  if (key == "aspect") {
    if (value == "4:3" || value == "square") settings.four_by_three = value == "4:3";
    return value == "4:3" || value == "square" ? "" : tr("aspect wants square or 4:3");
  }
  if (key == "server") {
    settings.server = value;
    const std::string problem = server_url_problem(value);
    return problem.empty() ? "" : tr("server wants %1", {problem});
  }
  if (key == "language") {
    if (is_language_setting(value)) settings.language = value;
    return is_language_setting(value) ? "" : tr("language wants auto, ja or en");
  }
  if (key == "name") {
    settings.name = value;
    return value.empty() ? tr("name wants 1 to 20 characters (no '#')") : "";
  }
  return tr("no setting called '%1'", {key});
}

// The lines only some files hold: the language where one is chosen, the score server's where
// one is set (a file without them sends nothing).
std::string chosen_lines(const Settings& settings) {
  std::string lines;
  if (settings.language != "auto") {
    lines += "# language: of pemi2's own words: auto (the system's), ja or en\nlanguage = " +
             settings.language + "\n";
  }
  if (!settings.server.empty()) {
    lines +=
        "# server: the score server ranked runs go to (the player key is pemi2.key)\n"
        "server = " +
        settings.server + "\n";
  }
  if (!settings.name.empty()) {
    lines +=
        "# name: what the score server ranks the games under (1 to 20 characters)\n"
        "name = " +
        settings.name + "\n";
  }
  return lines;
}

}  // namespace

std::string settings_path(const char* xdg_config_home, const char* home) {
  // The base directory specification ignores a relative or empty value.
  if (xdg_config_home && xdg_config_home[0] == '/') {
    return std::string(xdg_config_home) + "/pemi2/pemi2.conf";
  }
  if (home && home[0] == '/') return std::string(home) + "/.config/pemi2/pemi2.conf";
  return "";
}

std::string windows_settings_path(const char* app_data) {
  // A drive's root ("C:\...") or a share ("\\server\..."): a relative value names no folder.
  const bool absolute =
      app_data && ((std::isalpha(static_cast<unsigned char>(app_data[0])) && app_data[1] == ':' &&
                    (app_data[2] == '\\' || app_data[2] == '/')) ||
                   (app_data[0] == '\\' && app_data[1] == '\\'));
  return absolute ? std::string(app_data) + "\\pemi2\\pemi2.conf" : "";
}

std::string format_settings(const Settings& settings) {
  std::string size = "auto";
  if (settings.scale > 0) {
    size = std::to_string(settings.scale);
  } else if (settings.width > 0 && settings.height > 0) {
    size = std::to_string(settings.width) + "x" + std::to_string(settings.height);
  }
  return "# pemi2's window settings, kept between runs. Options on the command line win.\n"
         "# size: auto (the largest that fits the desktop), N (N times 640 x 400) or\n"
         "# WIDTHxHEIGHT in pixels\n"
         "size = " +
         size +
         "\n"
         "# fullscreen: yes or no\n"
         "fullscreen = " +
         (settings.fullscreen ? "yes" : "no") +
         "\n"
         "# aspect: square, or 4:3 as the monitors of the time showed it\n"
         "aspect = " +
         (settings.four_by_three ? "4:3" : "square") + "\n" + chosen_lines(settings);
}

Settings parse_settings(const std::string& text, const std::string& where, std::string& problem) {
  Settings settings;
  std::istringstream in(without_byte_order_mark(text));
  int number = 0, left_out = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    line = trimmed(line.substr(0, line.find('#')));  // no value holds a '#'
    if (line.empty()) continue;
    const auto equals = line.find('=');
    // A line is taken whole or not at all: one that cannot be leaves its setting as it was.
    Settings taken = settings;
    const std::string why =
        equals == std::string::npos
            ? tr("not a line 'name = value'")
            : take_line(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)), taken);
    if (why.empty()) {
      settings = taken;
    } else if (++left_out == 1) {
      problem =
          tr("%1 line %2: %3", {terminal_safe(where), std::to_string(number), terminal_safe(why)});
    }
  }
  if (left_out == 1) problem += tr("; that line is left out");
  if (left_out == 2) problem += tr("; it and 1 more line are left out");
  if (left_out > 2) {
    problem += tr("; it and %1 more lines are left out", {std::to_string(left_out - 1)});
  }
  return settings;
}

Settings read_settings(const std::string& path, std::string& problem) {
  // Never blocking: a pipe or a device under the name must not hold up the start.
  std::string text;
  if (!files::read_bounded(path, kLongestFile, files::ReadPart::kWhole, text)) {
    if (errno == ENOENT) return Settings{};
    const int error = errno;
    const std::string shown = terminal_safe(path);
    if (error == ENODEV || error == EISDIR) {
      problem = tr("%1 is not a regular file; using the default settings", {shown});
    } else if (error == EFBIG) {
      problem = tr("%1 is longer than any settings file; using the default settings", {shown});
    } else {
      problem = tr("cannot read %1: %2; using the default settings", {shown, std::strerror(error)});
    }

    return Settings{};
  }
  return parse_settings(text, path, problem);
}

bool write_settings(const std::string& path, const Settings& settings, std::string& problem) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The path is UTF-8 on every system, Windows included.
  const fs::path folder = fs::path(std::u8string(path.begin(), path.end())).parent_path();
  if (!folder.empty()) fs::create_directories(folder, error);
  if (error) {
    const std::u8string shown = folder.u8string();
    problem = tr("cannot make %1: %2; the settings are not kept",
                 {terminal_safe(std::string(shown.begin(), shown.end())), error.message()});
    return false;
  }
  // Through a temporary file and a rename: a kill at any moment leaves the old settings or
  // the new ones, and what a killed save left is cleared by the next one.
  const std::string text = format_settings(settings);
  if (!files::write_and_rename(path, text.data(), text.size(), files::Place::kReplace)) {
    problem = tr("cannot write %1: %2; the settings are not kept",
                 {terminal_safe(path), why_not_saved(path)});

    return false;
  }
  return true;
}

Settings settings_for_run(Settings kept, const Options& options) {
  if (options.scale > 0) {
    kept.scale = options.scale;
    kept.width = kept.height = 0;
  }
  if (options.fullscreen) kept.fullscreen = true;
  if (options.aspect_given) kept.four_by_three = options.four_by_three;
  if (!options.server.empty()) kept.server = options.server;
  if (!options.name.empty()) kept.name = options.name;
  return kept;
}

}  // namespace host
