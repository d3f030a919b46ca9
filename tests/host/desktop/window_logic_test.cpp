// The window's arithmetic without a window: where the picture goes, how far a hand's motion
// takes the disc, when each vertical blank is due, what a screenshot is called.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "display/blank_pacer.h"
#include "display/screen_geometry.h"
#include "picture_blit.h"
#include "screenshot_file.h"
#include "support/scratch_directory.h"

namespace host {
namespace {

TEST(PlacePicture, TheLargestRectangleOfTheShapeCentred) {
  struct Case {
    int out_w, out_h, shown_height;
    Placement want;
  };
  const Case cases[] = {
      {640, 400, kSquareHeight, {0, 0, 640, 400}},
      {1280, 800, kSquareHeight, {0, 0, 1280, 800}},
      {1920, 1080, kSquareHeight, {96, 0, 1728, 1080}},  // 2.7x
      {1300, 1000, kSquareHeight, {0, 94, 1300, 812}},   // letter-boxed above and below
      {3000, 800, kSquareHeight, {860, 0, 1280, 800}},   // pillar-boxed
      {100, 62, kSquareHeight, {0, 0, 99, 62}},          // shrunk
      {1, 1, kSquareHeight, {}},                         // nothing fits
      {0, 400, kSquareHeight, {}},
      // 4:3: each pixel 1.2 times as tall as wide.
      {640, 480, kFourByThreeHeight, {0, 0, 640, 480}},
      {1280, 960, kFourByThreeHeight, {0, 0, 1280, 960}},
      {1920, 1080, kFourByThreeHeight, {240, 0, 1440, 1080}},
      {1280, 800, kFourByThreeHeight, {107, 0, 1066, 800}},
  };
  for (const Case& c : cases) {
    const Placement p = fit_picture(c.out_w, c.out_h, c.shown_height);
    SCOPED_TRACE(std::to_string(c.out_w) + " x " + std::to_string(c.out_h) + " at 640 x " +
                 std::to_string(c.shown_height));
    EXPECT_EQ(p.x, c.want.x);
    EXPECT_EQ(p.y, c.want.y);
    EXPECT_EQ(p.w, c.want.w);
    EXPECT_EQ(p.h, c.want.h);
  }
  EXPECT_EQ(whole_scale_fitting(1920, 1080), 2);
  EXPECT_EQ(whole_scale_fitting(2560, 1600), 4);
  EXPECT_EQ(whole_scale_fitting(600, 300), 1) << "at least 1";
  EXPECT_EQ(whole_scale_fitting(2560, 1600, kFourByThreeHeight), 3);
}

// The page enlarges by whole pixels first and smooths only the last step: whole multiples
// pixel for pixel, other places from the next whole multiple above them, 4:3 never whole.
TEST(PlacePicture, ThePrescaleIsTheNextWholeMultipleAtOrAboveThePlace) {
  struct Case {
    int out_w, out_h, shown_height;
    bool whole;
    int prescale;
  };
  const Case cases[] = {
      {640, 400, kSquareHeight, true, 1},        {1280, 800, kSquareHeight, true, 2},
      {1920, 1080, kSquareHeight, false, 3},     {1000, 625, kSquareHeight, false, 2},
      {320, 200, kSquareHeight, false, 1},       {640, 480, kFourByThreeHeight, false, 2},
      {1280, 960, kFourByThreeHeight, false, 3}, {1, 1, kSquareHeight, false, 1},
  };
  for (const Case& c : cases) {
    const Placement p = fit_picture(c.out_w, c.out_h, c.shown_height);
    EXPECT_EQ(whole_multiple(p), c.whole) << c.out_w << " x " << c.out_h;
    EXPECT_EQ(whole_prescale(p), c.prescale) << c.out_w << " x " << c.out_h;
  }
}

// At 4:3 the disc still goes as far down as the cursor: a picture pixel is 1.2 window units
// tall, so six units down are five counts, and across nothing changes.
TEST(MotionConverter, FourByThreeCountsTallerPixelsDown) {
  struct Case {
    int out_w, out_h;
    std::int64_t units_across, units_down, counts_across, counts_down;
  };
  const Case cases[] = {
      {640, 480, 10, 6, 10, 5},
      {1280, 960, 10, 12, 5, 5},
      {1920, 1080, 9, 27, 4, 10},  // 1440 x 1080: 2.25 units across, 2.7 down a pixel
  };
  for (const Case& c : cases) {
    const Placement p = fit_picture(c.out_w, c.out_h, kFourByThreeHeight);
    MotionConverter across(640), down(400);
    across.set_geometry(c.out_w, c.out_w, p.w);
    down.set_geometry(c.out_h, c.out_h, p.h);
    EXPECT_EQ(across.counts(c.units_across), c.counts_across) << c.out_w << " x " << c.out_h;
    EXPECT_EQ(down.counts(c.units_down), c.counts_down) << c.out_w << " x " << c.out_h;
  }
}

TEST(MotionConverter, CountsFollowTheDesktopAndCarryTheFractions) {
  // At twice the size a count is two window units; at 1.5 it is one and a half; on a
  // high-DPI display (output twice the window) at 2x output scale a count is one unit.
  struct Case {
    int window, output, placed;
    std::vector<std::int64_t> units;
    std::vector<std::int64_t> counts;
  };
  const Case cases[] = {
      {640, 640, 640, {5, -3}, {5, -3}},
      {1280, 1280, 1280, {1, 1, 1, 1, 101}, {0, 1, 0, 1, 50}},
      {960, 960, 960, {1, 1, 1, -3}, {0, 1, 1, -2}},
      {640, 1280, 1280, {7}, {7}},
      {1280, 1280, 1280, {1, -1, 1, -1}, {0, 0, 0, 0}},  // back and forth: nothing left over
  };
  for (const Case& c : cases) {
    MotionConverter across(640);
    across.set_geometry(c.window, c.output, c.placed);
    for (std::size_t i = 0; i < c.units.size(); ++i) {
      EXPECT_EQ(across.counts(c.units[i]), c.counts[i]) << "window " << c.window << " step " << i;
    }
  }
  // A half count carried over a resize keeps its worth.
  MotionConverter across(640);
  across.set_geometry(1280, 1280, 1280);
  EXPECT_EQ(across.counts(1), 0);
  across.set_geometry(640, 640, 640);
  EXPECT_EQ(across.counts(0), 0);
  across.set_geometry(1280, 1280, 1280);
  EXPECT_EQ(across.counts(1), 1);
}

// A window surface for the blit: rows longer than their pixels, filled with a colour no
// picture or border has, so that a pixel left unwritten shows.
struct TestSurface {
  TestSurface(int width, int height) : pitch(width * 4 + 12), w(width), h(height) {
    bytes.assign(static_cast<std::size_t>(pitch) * h, 0x55);
  }
  BlitSurface view() { return BlitSurface{bytes.data(), pitch, w, h}; }
  std::uint32_t at(int x, int y) const {
    std::uint32_t got = 0;
    std::memcpy(&got, &bytes[static_cast<std::size_t>(y) * pitch + x * 4], 4);
    return got;
  }
  void set(int x, int y, std::uint32_t value) {
    std::memcpy(&bytes[static_cast<std::size_t>(y) * pitch + x * 4], &value, 4);
  }
  int pitch, w, h;
  std::vector<std::uint8_t> bytes;
};

// Each pixel its own colour: the column in the upper bits, the row in the lower, plus `seed`.
std::vector<std::uint32_t> numbered_picture(std::uint32_t seed = 0) {
  std::vector<std::uint32_t> picture(640 * 400);
  for (std::size_t i = 0; i < picture.size(); ++i) {
    picture[i] =
        0xFF000000u | ((static_cast<std::uint32_t>((i % 640) << 12 | (i / 640)) + seed) & 0xFFFFFF);
  }
  return picture;
}

// What the surface must hold at (x, y): the picture pixel whose extent holds the output
// pixel's centre, black around the place.
std::uint32_t wanted(const std::vector<std::uint32_t>& picture, const Placement& place, int x,
                     int y) {
  const bool inside =
      x >= place.x && x < place.x + place.w && y >= place.y && y < place.y + place.h;
  if (!inside) return 0xFF000000u;
  const int px = static_cast<int>((2LL * (x - place.x) + 1) * 640 / (2LL * place.w));
  const int py = static_cast<int>((2LL * (y - place.y) + 1) * 400 / (2LL * place.h));
  return picture[static_cast<std::size_t>(py) * 640 + px];
}

::testing::AssertionResult shows(const TestSurface& surface,
                                 const std::vector<std::uint32_t>& picture,
                                 const Placement& place) {
  for (int y = 0; y < surface.h; ++y) {
    for (int x = 0; x < surface.w; ++x) {
      if (surface.at(x, y) != wanted(picture, place, x, y)) {
        return ::testing::AssertionFailure()
               << "at " << x << "," << y << ": " << std::hex << surface.at(x, y) << " for "
               << wanted(picture, place, x, y);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

struct BlitCase {
  int out_w, out_h, shown_height;
};
// 1x, whole 2x and 3x (rows repeated, no lookup), 2.7 times, an odd size, 4:3 (whole across,
// not down).
const BlitCase kBlitCases[] = {{640, 400, kSquareHeight},   {1280, 800, kSquareHeight},
                               {1920, 1200, kSquareHeight}, {1920, 1080, kSquareHeight},
                               {1300, 1000, kSquareHeight}, {1280, 960, kFourByThreeHeight}};

std::string named(const BlitCase& c) {
  return std::to_string(c.out_w) + " x " + std::to_string(c.out_h) + " at 640 x " +
         std::to_string(c.shown_height);
}

// Straight into the window's pixels: each output pixel is the picture pixel under it, black
// around; paused, dimmed with the note's ink in the middle.
TEST(PictureBlit, EachPixelIsThePicturePixelUnderItAndBlackAround) {
  const std::vector<std::uint32_t> picture = numbered_picture();
  PictureBlit blit;
  for (const BlitCase& c : kBlitCases) {
    SCOPED_TRACE(named(c));
    TestSurface out(c.out_w, c.out_h);
    const Placement place = fit_picture(c.out_w, c.out_h, c.shown_height);
    const std::vector<RowSpan> spans = blit.draw(picture.data(), nullptr, out.view(), place, false);
    ASSERT_TRUE(shows(out, picture, place));
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].y, 0);
    EXPECT_EQ(spans[0].h, c.out_h) << "a whole draw sends the whole surface";

    blit.draw(picture.data(), picture.data(), out.view(), place, true);
    long ink = 0;
    for (int y = 0; y < c.out_h; ++y) {
      for (int x = 0; x < c.out_w; ++x) ink += (out.at(x, y) & 0xFFFFFF) == kNoteInk;
    }
    EXPECT_GT(ink, 300);
    // The corner, far from the note: darker in every channel, not black.
    const std::uint32_t corner = out.at(place.x + place.w - 1, place.y + place.h - 1);
    const std::uint32_t bright = picture.back();
    for (int shift = 0; shift < 24; shift += 8) {
      EXPECT_LT((corner >> shift) & 0xFF, (bright >> shift) & 0xFF);
      EXPECT_GT((corner >> shift) & 0xFF, 0u);
    }
  }
}

// A picture that follows the one drawn last is drawn in the rows where it differs, and the
// rows sent to the screen cover every pixel that changed: the surface ends up exactly as a
// whole draw would leave it, and the borders, drawn once, are not drawn again.
TEST(PictureBlit, ANextPictureRedrawsOnlyTheRowsThatChanged) {
  const std::vector<std::uint32_t> first = numbered_picture();
  std::vector<std::uint32_t> next = first;
  for (const int row : {0, 1, 2, 57, 58, 200, 399}) {
    for (int x = 100; x < 140; ++x) next[static_cast<std::size_t>(row) * 640 + x] = 0xFF123456u;
  }
  next[77 * 640 + 639] = 0xFF654321u;  // a single pixel at the right edge
  for (const BlitCase& c : kBlitCases) {
    SCOPED_TRACE(named(c));
    TestSurface out(c.out_w, c.out_h);
    const Placement place = fit_picture(c.out_w, c.out_h, c.shown_height);
    PictureBlit blit;
    blit.draw(first.data(), nullptr, out.view(), place, false);
    const TestSurface was = out;
    // Marks in a border and in a row whose picture row stays: a whole draw would cover them.
    const bool boxed = place.x > 0 || place.y > 0;
    if (boxed) out.set(0, 0, 0xFF0000FFu);
    out.set(place.x + 5, place.y + place.h / 3, 0xFF00FF00u);
    const std::vector<RowSpan> spans =
        blit.draw(next.data(), first.data(), out.view(), place, false);
    if (boxed) {
      EXPECT_EQ(out.at(0, 0), 0xFF0000FFu) << "the border drawn again";
    }
    EXPECT_EQ(out.at(place.x + 5, place.y + place.h / 3), 0xFF00FF00u) << "an unchanged row";
    if (boxed) out.set(0, 0, 0xFF000000u);
    out.set(place.x + 5, place.y + place.h / 3, was.at(place.x + 5, place.y + place.h / 3));
    ASSERT_TRUE(shows(out, next, place));
    std::vector<bool> sent(static_cast<std::size_t>(c.out_h), false);
    for (const RowSpan& span : spans) {
      for (int y = span.y; y < span.y + span.h; ++y) sent[static_cast<std::size_t>(y)] = true;
    }
    int rows_sent = 0;
    for (int y = 0; y < c.out_h; ++y) {
      rows_sent += sent[static_cast<std::size_t>(y)];
      for (int x = 0; x < c.out_w && !sent[static_cast<std::size_t>(y)]; ++x) {
        ASSERT_EQ(out.at(x, y), was.at(x, y)) << "changed and not sent, at " << x << "," << y;
      }
    }
    EXPECT_LT(rows_sent, c.out_h / 4) << "eight picture rows changed";

    EXPECT_TRUE(blit.draw(next.data(), next.data(), out.view(), place, false).empty())
        << "the same picture again: nothing to send";
  }
}

// Whatever else changed since the last draw, the surface is drawn whole: a `before` the blit
// did not draw last (even one alike the new picture), a new surface size, a new place, the dimming
// on or off.
TEST(PictureBlit, AnythingButThePictureChangedDrawsEverything) {
  // Two rows apart: a blit that trusted what it was told would leave the rest as it was.
  const std::vector<std::uint32_t> first = numbered_picture();
  std::vector<std::uint32_t> next = first;
  std::fill(next.begin() + 10 * 640, next.begin() + 12 * 640, 0xFF123456u);
  const std::vector<std::uint32_t> other = next;  // alike, but not what was drawn
  struct Case {
    const char* what;
    const std::uint32_t* before;
    int w, h;
    bool dimmed_before;
  };
  const Case cases[] = {
      {"not the picture drawn last", other.data(), 1280, 800, false},
      {"no picture before", nullptr, 1280, 800, false},
      {"a new size", first.data(), 1300, 1000, false},
      {"the dimming off", first.data(), 1280, 800, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PictureBlit blit;
    TestSurface out(1300, 1000);  // room for either size in the same memory
    out.w = 1280;
    out.h = 800;
    blit.draw(first.data(), nullptr, out.view(), fit_picture(1280, 800), c.dimmed_before);
    out.w = c.w;
    out.h = c.h;
    out.set(0, 0, 0xFF0000FFu);
    const Placement place = fit_picture(c.w, c.h);
    const std::vector<RowSpan> spans = blit.draw(next.data(), c.before, out.view(), place, false);
    EXPECT_TRUE(shows(out, next, place));
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].h, c.h);
  }
}

TEST(BlankPacer, TheLongRunRateIsExactOnAnyClock) {
  for (const std::uint64_t ticks_per_second : {1'000'000'000ull, 10'000'000ull, 1'000ull}) {
    BlankPacer pacer(ticks_per_second);
    pacer.restart(1000);
    const std::uint64_t blanks = 10'000'000;  // about 49 hours
    std::uint64_t due = 1000;
    for (std::uint64_t i = 0; i < blanks; ++i) due = pacer.next(due);
    // Exactly blanks x 7,089,280 / 400,000,000 s, short of a whole tick at most.
    const long double want = static_cast<long double>(blanks) * ticks_per_second *
                             kRefreshPeriodNumerator / kRefreshPeriodDenominator;
    EXPECT_LE(std::abs(static_cast<long double>(due - 1000) - want), 1.0L) << ticks_per_second;
  }
  BlankPacer pacer(1'000'000'000);
  pacer.restart(0);
  EXPECT_EQ(pacer.next(0), 17'723'200u) << "one period in nanoseconds";
  pacer.restart(5);
  EXPECT_EQ(pacer.next(5), 17'723'205u) << "a restart leaves nothing to catch up";
}

TEST(BlankPacer, BehindByAWholePeriodLeavesThePictureOutAndAStallStartsAfresh) {
  BlankPacer pacer(1'000'000'000);  // nanoseconds: a period is 17,723,200
  constexpr std::uint64_t kPeriod = 17'723'200;
  pacer.restart(1000);
  EXPECT_FALSE(pacer.behind(1000 + kPeriod)) << "exactly a period late is not behind";
  EXPECT_TRUE(pacer.behind(1000 + kPeriod + 1));
  EXPECT_EQ(pacer.next(1000), 1000 + kPeriod) << "on time: due a period later";
  EXPECT_EQ(pacer.next(1000 + kPeriod + 100), 1000 + 2 * kPeriod) << "a little late: no change";
  // A quarter of a second late is a stall: the blank is due at once, the next a period later.
  const std::uint64_t stalled = 1000 + 3 * kPeriod + 250'000'001;
  EXPECT_EQ(pacer.next(stalled), stalled);
  EXPECT_EQ(pacer.next(stalled), stalled + kPeriod);
  EXPECT_EQ(pacer.next(stalled + kPeriod + 250'000'000), stalled + 2 * kPeriod) << "not quite";
}

// A note placed with no band (the start card): in the middle, as many times its size as the
// picture is of its own while it fits, at least once.
TEST(PauseNote, ThePlaceGrowsWithThePictureInWholeTimes) {
  struct Case {
    Placement picture;
    int times;
  };
  const Case cases[] = {
      {{0, 0, 640, 400}, 1},
      {{0, 0, 1280, 800}, 2},
      {{96, 0, 1728, 1080}, 2},
      {{0, 0, 320, 200}, 1},  // smaller than the picture's own size: once, wider than it
  };
  for (const Case& c : cases) {
    const NotePlace place = place_note(c.picture, 200, 32);
    EXPECT_EQ(place.times, c.times) << c.picture.w;
    EXPECT_EQ(place.x, c.picture.x + (c.picture.w - 200 * c.times) / 2) << c.picture.w;
    EXPECT_EQ(place.y, c.picture.y + (c.picture.h - 32 * c.times) / 2) << c.picture.w;
  }
  // 3 times would be wider than the place: 2.
  EXPECT_EQ(place_note({0, 0, 1920, 1200}, 700, 32).times, 2);
}

TEST(ScreenshotFile, EachShotClaimsANameNoFileHasAndNeverOverwrites) {
  ScratchDirectory scratch;
  const std::time_t when = 946684800;  // the same second for every shot
  std::string error;
  const auto first = claim_screenshot_path(".", when, error);
  ASSERT_TRUE(first) << error;
  std::ofstream(*first) << "earlier picture";
  const auto second = claim_screenshot_path(".", when, error);
  const auto third = claim_screenshot_path(".", when, error);
  ASSERT_TRUE(second && third) << error;
  EXPECT_NE(*first, *second);
  EXPECT_NE(*second, *third);
  EXPECT_EQ(second->substr(second->size() - 6), "-2.png");
  EXPECT_EQ(std::filesystem::file_size(*first), 15u) << "the earlier file is left alone";

  // A folder that cannot take the file: an error that names it, no path.
  const auto missing = claim_screenshot_path("no/such/folder", when, error);
  EXPECT_FALSE(missing);
  EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace host
