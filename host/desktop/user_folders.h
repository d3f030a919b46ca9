// The user's folders as the desktop names them, and mkdir -p.
#pragma once

#include <sys/types.h>

#include <string>

namespace host {

// The value of an environment variable; empty when it is unset.
std::string environment(const char* name);

// $HOME when it is an absolute path, else the password file's home folder; empty when neither
// tells one.
std::string home_folder();

// Makes `path` and the folders above it where missing. Returns false and sets `error` when
// `path` is no folder afterwards.
bool make_directories(const std::string& path, mode_t mode, std::string& error);

// Where the window keeps its settings on this system; empty when no folder can be told.
std::string window_settings_path();

}  // namespace host
