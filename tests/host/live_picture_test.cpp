// The picture a live display owes its screen: each new picture handed over once, a picture
// left out still owed, an unchanged screen nothing new.
#include "live_picture.h"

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

}  // namespace
}  // namespace host
