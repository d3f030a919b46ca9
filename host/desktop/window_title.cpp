/*
 * Builds the title by appending the paused text, then the escaped note, to the game's title.
 */
#include "window_title.h"

#include "terminal_text.h"

namespace host {

std::string window_title(bool paused, const std::string& note) {
  std::string title = kGameTitle;
  if (paused) title += " \u2014 paused \u2014 click to resume";
  if (!note.empty()) title += " \u2014 " + terminal_safe(note);
  return title;
}

}  // namespace host
