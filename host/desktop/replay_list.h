// The list of the kept replays on the first frame's card (L): a row each (the day, the score,
// the round: shelf_row without the path), the one chosen marked, moved with Up and Down, and
// the row a click on the card meets. Pure, so that the window only has to draw it.
#pragma once

#include <string>
#include <vector>

#include "pause_note.h"
#include "replay/replay_shelf.h"

namespace host {

class ReplayList {
 public:
  explicit ReplayList(Shelf shelf);

  NotePicture card() const;
  // The one before or after the chosen one, round at the ends.
  void up();
  void down();
  // The replay to watch: the chosen one; none while the list is empty.
  const ShelvedReplay* chosen() const;
  // The replay whose row takes dot row `y` of card(), if any.
  const ShelvedReplay* at_card_row(int y) const;

 private:
  Shelf shelf_;
  std::vector<std::string> rows_;
  std::size_t chosen_ = 0;
};

}  // namespace host
