// A replay's text for a link: the same header and time, each input line's blank written as
// "+D", the blanks since the line before, so that the motion of a blank after blank repeats
// and deflates to half the size. The page deflates it into a link's fragment; a link's text
// becomes a replay file again before anything reads it.
#pragma once

#include <optional>
#include <string>

#include "replay/replay_file.h"

namespace host {

std::string replay_link_text(const Replay& replay);
// A link's text as the replay file it stands for; on an error returns nothing and sets
// `error`, as parse_replay does.
std::optional<std::string> replay_from_link_text(const std::string& text, const std::string& name,
                                                 std::string& error);

}  // namespace host
