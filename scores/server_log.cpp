/*
 * Builds one logfmt line from a level, an event name and key-value fields, and writes it to
 * standard error. Values pass through the quoting step, while keys go out as given.
 */
#include "server_log.h"

#include <unistd.h>

#include <mutex>

#include "text/terminal_text.h"
#include "utc_time.h"

namespace scores {

std::string logfmt_value(const std::string& value) {
  const std::string safe = host::terminal_safe(value);
  // An empty value is quoted too, as "", so that its key is never left bare.
  if (!safe.empty() && safe.find_first_of(" \"=\\") == std::string::npos) return safe;
  std::string quoted = "\"";
  for (const char c : safe) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string log_text(std::int64_t seconds, LogLevel level, const std::string& event,
                     const LogFields& fields) {
  static const char* const kLevels[] = {"info", "warn", "error"};
  std::string text = "ts=" + rfc3339(seconds) + " level=" + kLevels[static_cast<int>(level)] +
                     " event=" + logfmt_value(event);
  for (const auto& [key, value] : fields) text += " " + key + "=" + logfmt_value(value);
  return text;
}

void log_event(LogLevel level, const std::string& event, const LogFields& fields) {
  static std::mutex mutex;
  std::string text = log_text(static_cast<std::int64_t>(now_seconds()), level, event, fields);
  text += '\n';
  // The line is built before the lock; holding it over the whole loop keeps another thread's line
  // out when write takes only part.
  std::lock_guard hold(mutex);
  for (std::size_t at = 0; at < text.size();) {
    const auto written = write(STDERR_FILENO, text.data() + at, text.size() - at);
    if (written <= 0) return;  // nowhere to log: the server goes on
    at += static_cast<std::size_t>(written);
  }
}

}  // namespace scores
