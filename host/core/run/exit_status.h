// The exit statuses of pemi2 of its own; a game that ends itself passes on the program's.
#pragma once

namespace host {

inline constexpr int kCannotRun = 1;     // no window could be made, or an internal fault
inline constexpr int kBadUsage = 2;      // a malformed option or input script
inline constexpr int kOutputFailed = 3;  // a file an option names could not be written

}  // namespace host
