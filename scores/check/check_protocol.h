// What the check's two sides agree on: the scratch folder's files, and the statuses by which
// pemi2-scores-check says why it played nothing.
#pragma once

#include "game_facts.h"

namespace scores {

// In the scratch folder, the checker's working folder and root.
inline constexpr const char* kSubmittedReplay = "submitted.pemi2replay";
inline constexpr const char* kTitlePicture =
    TITLE_PICTURE_FILE;                                    // the server's, where the game reads it
inline constexpr const char* kRunFolder = "run";           // where the game plays
inline constexpr const char* kCheckerLog = "checker.log";  // its standard error
// In the run folder: the replay the checker's run made of its last ended game.
inline constexpr const char* kCheckReplay = "check.pemi2replay";

// The checker's own statuses, far from what the game ends with; the last line of its standard
// error tells why.
inline constexpr int kRefusedStatus = 120;        // the replay could not be set up to play
inline constexpr int kOutOfMemoryStatus = 121;    // an allocation failed
inline constexpr int kCannotConfineStatus = 122;  // no system-call filter: nothing played
// The line that starts its standard error when it could not shut its files in.
inline constexpr const char* kFilesNotConfined = "files not confined: ";

}  // namespace scores
