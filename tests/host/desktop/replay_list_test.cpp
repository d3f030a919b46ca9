// The list of kept replays on the window's first card: Up and Down go round, Enter takes the
// chosen one (none in an empty list), and a click takes the row it meets, never the title,
// the gap between two rows or the lines after them.
#include "replay_list.h"

#include <gtest/gtest.h>

namespace {

host::Shelf two_kept() {
  host::Shelf shelf;
  shelf.replays = {{"/p/replays/best.pemi2replay", true, 0, 46730, 5},
                   {"/p/replays/recent/a.pemi2replay", false, 86400, 99, 1}};
  shelf.unreadable = {"broken.pemi2replay: not a replay"};
  return shelf;
}

// The first dot row, from the top of the card, of its line `line`.
int first_row_of(int line) {
  int y = 0;
  while (host::note_line_at(y) != line) ++y;
  return y;
}

TEST(ReplayList, UpAndDownGoRoundAndEnterTakesTheChosen) {
  host::ReplayList list(two_kept());
  ASSERT_NE(list.chosen(), nullptr);
  EXPECT_TRUE(list.chosen()->best);
  list.up();
  EXPECT_EQ(list.chosen()->score, 99) << "up from the first is the last";
  list.down();
  EXPECT_EQ(list.chosen()->score, 46730) << "down from the last is the first";
  const host::NotePicture card = list.card();
  list.down();
  EXPECT_NE(list.card().argb, card.argb) << "the mark moved";

  host::ReplayList empty{host::Shelf{}};
  EXPECT_EQ(empty.chosen(), nullptr);
  empty.down();
  EXPECT_EQ(empty.chosen(), nullptr);
}

TEST(ReplayList, AClickTakesTheRowItMeets) {
  const host::ReplayList list(two_kept());
  const int first = host::kFirstShelfLine;
  const struct {
    int y;
    const char* takes;  // the replay's path; nullptr: none
  } clicks[] = {
      {first_row_of(0), nullptr},  // the title
      {first_row_of(first), "/p/replays/best.pemi2replay"},
      {first_row_of(first) + 15, "/p/replays/best.pemi2replay"},
      {first_row_of(first) + 16, nullptr},  // the gap under it
      {first_row_of(first + 1), "/p/replays/recent/a.pemi2replay"},
      {first_row_of(first + 2), nullptr},  // the blank line after the rows
      {first_row_of(first + 3), nullptr},  // the unreadable files' line
      {-1, nullptr},
  };
  for (const auto& click : clicks) {
    const host::ShelvedReplay* taken = list.at_card_row(click.y);
    EXPECT_EQ(taken ? taken->path : "none", click.takes ? click.takes : "none")
        << "at dot row " << click.y;
  }
}

}  // namespace
