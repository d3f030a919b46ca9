// The window's first size from the run's settings and the desktop's usable area.
#include "window_size.h"

#include <gtest/gtest.h>

#include <string>

#include "display/screen_geometry.h"

namespace host {
namespace {

TEST(FirstWindowSize, FitsTheDesktopWholeWhereItCanAndSharpElse) {
  struct Case {
    const char* what;
    int scale, width, height;
    bool four_by_three;
    int usable_w, usable_h;
    WindowSize want;
  };
  const Case cases[] = {
      // Nothing named: 90 % of the desktop, a whole multiple of 2 or more where one fits.
      {"1920 x 1050", 0, 0, 0, false, 1920, 1050, {1280, 800, 0, 2}},
      {"2560 x 1400", 0, 0, 0, false, 2560, 1400, {1920, 1200, 0, 3}},
      {"1366 x 740: no whole multiple past 1", 0, 0, 0, false, 1366, 740, {1065, 666, 0, 0}},
      {"1280 x 1024 at 4:3", 0, 0, 0, true, 1280, 1024, {1280 * 9 / 10 / 4 * 4, 864, 0, 0}},
      // Short of the frame's room below 90 %: the room sets the height.
      {"800 x 470: a little over once", 0, 0, 0, false, 800, 470, {649, 406, 0, 0}},
      {"700 x 500: 90 % under once, once fits", 0, 0, 0, false, 700, 500, {640, 400, 0, 1}},
      {"600 x 400: under once", 0, 0, 0, false, 600, 400, {537, 336, 0, 0}},
      // A scale named: as asked where it fits, else the largest that does.
      {"--scale=2 fits", 2, 0, 0, false, 1920, 1050, {1280, 800, 0, 2}},
      {"--scale=2 on 1280 x 1024, the picture as wide as the screen",
       2,
       0,
       0,
       false,
       1280,
       1024,
       {1280, 800, 0, 2}},
      {"--scale=3 on 1280 x 1024", 3, 0, 0, false, 1280, 1024, {1280, 800, 3, 2}},
      {"--scale=3 at 4:3 on 1920 x 1080", 3, 0, 0, true, 1920, 1080, {1280, 960, 3, 2}},
      // A kept size: as it was, cut to the desktop.
      {"kept 1000 x 700", 0, 1000, 700, false, 1920, 1050, {1000, 700, 0, 0}},
      {"kept 3000 x 2000", 0, 3000, 2000, false, 1920, 1050, {1888, 986, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings run;
    run.scale = c.scale;
    run.width = c.width;
    run.height = c.height;
    run.four_by_three = c.four_by_three;
    const WindowSize got = first_window_size(run, c.usable_w, c.usable_h,
                                             c.four_by_three ? kFourByThreeHeight : kSquareHeight);
    EXPECT_EQ(got.w, c.want.w);
    EXPECT_EQ(got.h, c.want.h);
    EXPECT_EQ(got.asked_scale, c.want.asked_scale);
    EXPECT_EQ(got.scale, c.want.scale);
    const int frame_w = c.scale ? 0 : kFrameW, frame_h = c.scale ? 0 : kFrameH;
    EXPECT_LE(got.w, c.usable_w - frame_w);
    EXPECT_LE(got.h, c.usable_h - frame_h);
  }
}

}  // namespace
}  // namespace host
