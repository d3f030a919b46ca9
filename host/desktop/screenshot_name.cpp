/*
 * Builds a path from the local time and has the caller's `create` try it, adding a number for as
 * long as the name is taken.
 */
#include "screenshot_name.h"

#include "text/words.h"

namespace host {

std::optional<std::string> claim_unused_name(const std::string& directory, std::time_t when,
                                             std::string& error, const CreateNewFile& create) {
  const std::tm local = *std::localtime(&when);  // the window's thread alone asks
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string stem = directory + "/pemi2-" + stamp;
  constexpr int kTries = 1000;
  for (int n = 1; n <= kTries; ++n) {
    // Appended piece by piece: g++ 12 -O2 warns falsely (-Wrestrict) about "-" + a string.
    std::string path = stem;
    // The first try bears no number: n = 1 gives "STAMP.png", n = 2 "STAMP-2.png".
    if (n > 1) {
      path += '-';
      path += std::to_string(n);
    }
    path += ".png";
    bool taken = false;
    const std::string why = create(path, taken);
    if (why.empty()) return path;
    // Any other failure ends the search, since another number would hardly cure it.
    if (!taken) {
      error = tr("cannot create %1: %2", {path, why});
      return std::nullopt;
    }
  }
  error = tr("no free screenshot name left for %1", {stem});

  return std::nullopt;
}

}  // namespace host
