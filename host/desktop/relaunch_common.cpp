#include <cstdlib>
#include <cstring>

#include "relaunch.h"

namespace host {

bool watching_from_list() {
  const char* value = std::getenv(kListVariable);
  return value && std::strcmp(value, "watching") == 0;
}

std::vector<std::string> without_watch(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (std::size_t at = 0; at < args.size(); ++at) {
    if (args[at].rfind("--watch=", 0) == 0) continue;
    if (args[at] == "--watch") {
      // Its value follows unless the next word is an option, as the command line reads it.
      if (at + 1 < args.size() && args[at + 1].rfind("--", 0) != 0) ++at;
      continue;
    }
    kept.push_back(args[at]);
  }
  return kept;
}

}  // namespace host
