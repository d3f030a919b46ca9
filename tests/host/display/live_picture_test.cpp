// The picture a live display owes its screen: each new picture handed over once, a picture
// left out still owed, an unchanged screen nothing new.
#include "display/live_picture.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"
#include "picture/picture.h"

namespace host {
namespace {

TEST(LivePicture, EachNewPictureIsTakenOnceAndALeftOutOneStaysOwed) {
  pc98::Machine machine;
  LivePicture picture;
  EXPECT_EQ(picture.take(), nullptr) << "nothing composed yet";

  picture.compose(machine);
  EXPECT_NE(picture.take(), nullptr) << "the first picture";
  EXPECT_EQ(picture.take(), nullptr) << "taken already";
  machine.clock.advance();
  picture.compose(machine);
  EXPECT_EQ(picture.take(), nullptr) << "nothing on the screen changed";

  // Changed while the display left the pictures out: the newest is still owed.
  machine.palette.select(0);
  machine.palette.write_red(15);
  machine.clock.advance();
  picture.compose(machine);
  machine.clock.advance();
  picture.compose(machine);
  const std::uint8_t* rgb = picture.take();
  ASSERT_NE(rgb, nullptr);
  std::vector<std::uint8_t> want(pc98::kPictureBytes);
  pc98::render_picture(machine, machine.clock.vblank(), want.data());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), rgb)) << "the newest picture";
  EXPECT_EQ(picture.take(), nullptr);
}

// The screen draws from what it was handed, not a copy: a picture taken stays as it is while
// newer ones are composed and until the next is taken, and then until the next compose, so
// that the screen can find the rows where the two differ.
TEST(LivePicture, ATakenPictureStaysAsItIsUntilTheOneAfterIsComposed) {
  pc98::Machine machine;
  LivePicture picture;
  auto red = [&](std::uint8_t level) {
    machine.palette.select(0);
    machine.palette.write_red(level);
    machine.clock.advance();
    picture.compose(machine);
  };
  picture.compose(machine);
  const std::uint8_t* first = picture.take();
  ASSERT_NE(first, nullptr);
  const std::vector<std::uint8_t> first_copy(first, first + pc98::kPictureBytes);
  red(5);
  red(6);  // both left out
  EXPECT_TRUE(std::equal(first_copy.begin(), first_copy.end(), first));
  const std::uint8_t* second = picture.take();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(std::equal(first_copy.begin(), first_copy.end(), first)) << "until the next compose";
  const std::vector<std::uint8_t> second_copy(second, second + pc98::kPictureBytes);
  red(7);
  EXPECT_TRUE(std::equal(second_copy.begin(), second_copy.end(), second));
}

}  // namespace
}  // namespace host
