// Where the window's screenshots go: the pictures folder the desktop names, else the current
// directory, under a name that no earlier file has.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace host {

// `pictures_dir` is $XDG_PICTURES_DIR or null.
std::string screenshot_directory(const char* pictures_dir);

// Creates an empty file "pemi2-YYYYMMDD-HHMMSS.png" in `directory` (then "-2", "-3", ... when
// that name is taken) and returns its path; the name is claimed at once, so a file already
// there is never overwritten. On a failure returns nothing and sets `error`.
std::optional<std::string> claim_screenshot_path(const std::string& directory, std::time_t when,
                                                 std::string& error);

}  // namespace host
