// The server's log: one line on standard error for each request, verdict and event, in logfmt
// (`ts=2027-01-04T05:17:01Z level=info event=request method=GET route=tables status=200 ...`),
// written whole. Every value is made terminal-safe first (a name or a path a client sent
// cannot move the cursor), then quoted when it holds a space, a quote, an `=` or a backslash.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace scores {

enum class LogLevel { info, warn, error };

using LogFields = std::vector<std::pair<std::string, std::string>>;

// Writes `ts=… level=… event=EVENT` and then the fields, in their order.
void log_event(LogLevel level, const std::string& event, const LogFields& fields = {});

// The line log_event writes at `seconds` since 1970, without its newline.
std::string log_text(std::int64_t seconds, LogLevel level, const std::string& event,
                     const LogFields& fields);

// A value as a field holds it: terminal-safe, quoted (`"`, `\` escaped) when it must be.
std::string logfmt_value(const std::string& value);

}  // namespace scores
