/*
 * Holds the shelf beside one text row per replay, in the same order, so that a single index serves
 * both. The constructor builds the rows once; the card, the moves and the click lookup all work
 * from them.
 */
#include "replay_list.h"

#include <utility>

namespace host {

ReplayList::ReplayList(Shelf shelf) : shelf_(std::move(shelf)) {
  for (const ShelvedReplay& replay : shelf_.replays) {
    const std::string row = shelf_row(replay);
    rows_.push_back(row.substr(0, row.size() - replay.path.size() - 2));  // "  " and the path
  }
}

NotePicture ReplayList::card() const {
  return shelf_card(rows_, chosen_, shelf_.unreadable.size());
}

void ReplayList::up() {
  // Adding the size first keeps the unsigned index from wrapping below zero: of 3 rows, 0 goes to
  // (0 + 2) % 3 = 2.
  if (!rows_.empty()) chosen_ = (chosen_ + rows_.size() - 1) % rows_.size();
}

void ReplayList::down() {
  if (!rows_.empty()) chosen_ = (chosen_ + 1) % rows_.size();
}

const ShelvedReplay* ReplayList::chosen() const {
  return rows_.empty() ? nullptr : &shelf_.replays[chosen_];
}

const ShelvedReplay* ReplayList::at_card_row(int y) const {
  const int line = note_line_at(y) - kFirstShelfLine;
  if (line < 0 || static_cast<std::size_t>(line) >= rows_.size()) return nullptr;
  return &shelf_.replays[static_cast<std::size_t>(line)];
}

}  // namespace host
