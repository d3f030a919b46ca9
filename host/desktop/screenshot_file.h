// Where the window's screenshots go: the pictures folder the desktop names, under a name that
// no earlier file has.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace host {

// The folder that a user-dirs.dirs text gives XDG_<name>_DIR, its "$HOME" replaced by
// `home`; nothing when the text gives none in the file's own form (a double-quoted "$HOME/..."
// or absolute path, shell-escaped). Read as text: no shell runs.
std::optional<std::string> user_dir(const std::string& user_dirs_text, const std::string& name,
                                    const std::string& home);

// The pictures folder: $XDG_PICTURES_DIR (`from_environment`) when set, else what
// user-dirs.dirs says, else the home folder as xdg-user-dir has it, else the current folder.
std::string pictures_directory(const std::string& from_environment,
                               const std::optional<std::string>& from_user_dirs,
                               const std::string& home);

// The same from this process's environment and ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs.
std::string pictures_directory();

// Creates an empty file "pemi2-YYYYMMDD-HHMMSS.png" in `directory` (then "-2", "-3", ... when
// that name is taken) and returns its path; the name is claimed at once, so a file already
// there is never overwritten. On a failure returns nothing and sets `error`.
std::optional<std::string> claim_screenshot_path(const std::string& directory, std::time_t when,
                                                 std::string& error);

}  // namespace host
