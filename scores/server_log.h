// The server's log: one line on standard error for each request, verification and event, made
// terminal-safe (a name or a path a client sent cannot move the cursor) and written whole.
#pragma once

#include <string>

namespace scores {

void log_line(const std::string& line);

}  // namespace scores
