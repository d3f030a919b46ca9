// The window's title line: the game's own title, the pause, a note for the user (the folder
// it plays in, a screenshot saved). The note comes from outside (a path may hold ESC, C1
// controls or broken UTF-8) and is escaped as standard error escapes it.
#pragma once

#include <string>

namespace host {

// The game's own title line, in UTF-8 (its gaps are ideographic spaces).
inline constexpr const char* kGameTitle = "ＰＥＭＩＲＯＫＵ　２　-Ｓink or Ｓwim-";

// The title for the window; `note` empty: none.
std::string window_title(bool paused, const std::string& note);

}  // namespace host
