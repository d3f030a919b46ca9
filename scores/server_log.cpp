#include "server_log.h"

#include <unistd.h>

#include <mutex>

#include "terminal_text.h"
#include "utc_time.h"

namespace scores {

void log_line(const std::string& line) {
  static std::mutex mutex;
  const auto now = now_seconds();
  std::string text = rfc3339(static_cast<std::int64_t>(now)) + " " + host::terminal_safe(line);
  text += '\n';
  std::lock_guard hold(mutex);
  for (std::size_t at = 0; at < text.size();) {
    const auto written = write(STDERR_FILENO, text.data() + at, text.size() - at);
    if (written <= 0) return;  // nowhere to log: the server goes on
    at += static_cast<std::size_t>(written);
  }
}

}  // namespace scores
