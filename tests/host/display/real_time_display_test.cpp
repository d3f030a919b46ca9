// The refresh every real-time display shares, on a front end of counted ticks: what goes to
// the screen before the wait, what a host that falls behind leaves out, how a released mouse
// holds the machine, when the window's close ends the run, and the test-only unpaced title.
#include "display/real_time_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/ports.h"
#include "support/video_pixel.h"

namespace host {
namespace {

constexpr std::uint64_t kPeriod = 17'723'200;  // one refresh in nanoseconds

// A front end whose clock moves only when it waits, or when the test says so.
class CountedDisplay : public RealTimeDisplay {
 public:
  CountedDisplay() : RealTimeDisplay(1'000'000'000, pc98::PixelLayout::kXrgb32) {
    restart_pacing();
  }

  std::uint64_t clock = 1000;
  bool held = true;  // the mouse is the game's
  bool open = true;  // the window is there
  bool closes_in_wait = false;
  std::uint64_t show_cost = 0;    // what a picture takes to go out
  std::vector<std::string> done;  // what the refreshes asked for, in order
  // Runs while paused, before the capture comes back.
  std::function<void(CountedDisplay&)> while_paused = [](CountedDisplay&) {};
  std::function<void(CountedDisplay&)> while_waiting = [](CountedDisplay&) {};

  InputLatch& latch() { return input_latch(); }
  NoteBand band_for_notes() const { return note_band(); }
  std::vector<NoteBand> pause_bands;  // the band of each pause's note

 private:
  std::uint64_t now() const override { return clock; }
  bool wait_until(std::uint64_t due) override {
    done.push_back("wait " + std::to_string(due > clock ? due - clock : 0));
    if (due > clock) clock = due;
    while_waiting(*this);
    if (closes_in_wait) open = false;
    return open;
  }
  void show(const std::uint8_t*) override {
    done.push_back("show");
    clock += show_cost;
  }
  bool captured() const override { return held; }
  bool wait_for_capture(NoteBand band) override {
    done.push_back("paused");
    pause_bands.push_back(band);
    while_paused(*this);
    clock += 5 * kPeriod;
    held = true;
    return open;
  }
  bool wait_for_start() override {
    done.push_back("start");
    while_paused(*this);
    clock += 5 * kPeriod;
    held = true;
    return open;
  }
  bool take_events() override { return open; }
};

// Something on the screen changes, so that the next compose has a new picture.
void change_screen(pc98::Machine& machine) {
  machine.palette.select(0);
  machine.palette.write_red(static_cast<std::uint8_t>(machine.clock.vblank() % 15 + 1));
}

void next_blank(pc98::Machine& machine) { machine.wait_vblank(); }

std::string waited(std::uint64_t ticks) { return "wait " + std::to_string(ticks); }

// The game's first mouse poll of a blank, as the machine makes it: the display first.
bool first_poll(pc98::Machine& machine, CountedDisplay& display, MouseEvent& input) {
  const bool open = display.poll(machine, input);
  machine.poll_mouse();
  return open;
}

// A machine past the title and the start: one blank waited for, one poll made.
void start_play(pc98::Machine& machine, CountedDisplay& display) {
  MouseEvent input;
  ASSERT_TRUE(display.refresh(machine, input));
  ASSERT_TRUE(first_poll(machine, display, input));
  display.done.clear();
}

TEST(RealTimeDisplay, TheNewPictureGoesOutBeforeTheWaitAndAStillScreenSendsNothing) {
  pc98::Machine machine;
  CountedDisplay display;
  MouseEvent input;
  ASSERT_TRUE(display.refresh(machine, input));
  next_blank(machine);
  ASSERT_TRUE(display.refresh(machine, input));
  next_blank(machine);
  change_screen(machine);
  ASSERT_TRUE(display.refresh(machine, input));
  const std::string period = "wait " + std::to_string(kPeriod);
  EXPECT_EQ(display.done, (std::vector<std::string>{"show", period, period, "show", period}));
}

TEST(RealTimeDisplay, AHostAWholePeriodBehindLeavesThePictureOutAndShowsItOnTime) {
  pc98::Machine machine;
  CountedDisplay display;
  MouseEvent input;
  display.clock += kPeriod + 1;  // the start-up took longer than a period
  ASSERT_TRUE(display.refresh(machine, input));
  EXPECT_EQ(display.done, (std::vector<std::string>{"wait 0"})) << "left out, no rush";
  display.done.clear();
  next_blank(machine);
  ASSERT_TRUE(display.refresh(machine, input));
  EXPECT_EQ(display.done.front(), "show") << "the owed picture, once back on time";
}

TEST(RealTimeDisplay, AReleasedMouseHoldsTheMachineAndWhatTheHandDidBeforeTheCaptureIsDropped) {
  pc98::Machine machine;
  machine.poll_mouse();  // past the title
  CountedDisplay display;
  MouseEvent input;
  display.held = false;
  display.latch().press(pc98::Mouse::kRight);  // down before the pause, still down after
  // The hand while released, the front end's capture, then the hand again before the held
  // machine has noticed: the last is the game's.
  display.while_paused = [](CountedDisplay& d) {
    d.latch().move(40, -7);
    d.latch().press(pc98::Mouse::kLeft);
    d.latch().release(pc98::Mouse::kLeft);
    d.latch().discard();
    d.latch().move(3, 2);
  };
  ASSERT_TRUE(display.refresh(machine, input));
  EXPECT_EQ(display.done,
            (std::vector<std::string>{"wait " + std::to_string(kPeriod), "show", "paused"}))
      << "the picture it stands at is shown under the pause";
  EXPECT_EQ(input.dx, 3);
  EXPECT_EQ(input.dy, 2);
  EXPECT_EQ(input.buttons, pc98::Mouse::kRight);
  // The pacer starts afresh from the resume: the next blank is a period after it.
  display.done.clear();
  next_blank(machine);
  ASSERT_TRUE(display.refresh(machine, input));
  EXPECT_EQ(display.done, (std::vector<std::string>{"wait " + std::to_string(kPeriod)}));
}

// The disc's colour (6: red and green) in a block of rows around `row` on the shown page.
void draw_disc(pc98::Machine& machine, int row) {
  const int page = machine.video.display_page();
  for (const int plane : {pc98::kRed, pc98::kGreen}) {
    std::uint8_t* bytes = pc98::VideoMemoryProbe::writable_plane(machine.video, page, plane);
    for (int y = row - 7; y <= row + 7; ++y) bytes[y * pc98::VideoMemory::kRowBytes + 40] = 0x3C;
  }
}

// A pause tells the front end the band for its note, read from the page the machine stands
// at, at a blank or at the poll in play; the notes a front end shows at other times read the
// machine it refreshed last, and the top band before any.
TEST(RealTimeDisplay, ThePauseAndTheNotesGoInTheBandClearOfTheDisc) {
  struct Case {
    const char* what;
    int disc_row;
    bool at_poll;
    NoteBand band;
  };
  const Case cases[] = {
      {"the disc in the middle, released at a blank", 200, false, NoteBand::kTop},
      {"the disc near the top, released at a blank", 40, false, NoteBand::kBottom},
      {"the disc in the middle, released in play", 200, true, NoteBand::kTop},
      {"the disc near the top, released in play", 40, true, NoteBand::kBottom}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc98::Machine machine;
    machine.out(PORT_GDC_COMMAND, 0x0D);  // graphics on
    CountedDisplay display;
    EXPECT_EQ(display.band_for_notes(), NoteBand::kTop) << "no machine seen yet";
    MouseEvent input;
    if (c.at_poll) {
      start_play(machine, display);
      next_blank(machine);
      ASSERT_TRUE(display.refresh(machine, input));
      draw_disc(machine, c.disc_row);
      display.held = false;
      ASSERT_TRUE(first_poll(machine, display, input));
    } else {
      machine.poll_mouse();
      draw_disc(machine, c.disc_row);
      display.held = false;
      ASSERT_TRUE(display.refresh(machine, input));
    }
    EXPECT_EQ(display.pause_bands, std::vector<NoteBand>{c.band});
    EXPECT_EQ(display.band_for_notes(), c.band);
    draw_disc(machine, 40);
    EXPECT_EQ(display.band_for_notes(), NoteBand::kBottom) << "the disc moved near the top";
  }
}

TEST(RealTimeDisplay, AClosedWindowEndsTheRefreshWhereverItCloses) {
  struct Case {
    const char* where;
    bool closes_in_wait, released;
  };
  const Case cases[] = {{"in the wait", true, false}, {"while paused", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    pc98::Machine machine;
    machine.poll_mouse();
    CountedDisplay display;
    display.closes_in_wait = c.closes_in_wait;
    display.held = !c.released;
    display.while_paused = [](CountedDisplay& d) { d.open = false; };
    MouseEvent input;
    EXPECT_FALSE(display.refresh(machine, input));
  }
}

TEST(InputLatch, APressLetGoBeforeThePollCountsForThatPollOnly) {
  InputLatch latch;
  latch.press(pc98::Mouse::kLeft);
  latch.release(pc98::Mouse::kLeft);
  latch.move(3, -2);
  latch.move(4, 1);
  MouseEvent first, second;
  latch.take(first);
  latch.take(second);
  EXPECT_EQ(first.buttons, pc98::Mouse::kLeft);
  EXPECT_EQ(first.dx, 7);
  EXPECT_EQ(first.dy, -1);
  EXPECT_EQ(second.buttons, 0);
  EXPECT_EQ(second.dx, 0);
  // Held across polls until let go; a lost capture lets go of everything.
  latch.press(pc98::Mouse::kRight);
  latch.take(first);
  latch.take(second);
  EXPECT_EQ(second.buttons, pc98::Mouse::kRight);
  latch.move(9, 9);
  latch.let_go();
  MouseEvent after;
  latch.take(after);
  EXPECT_EQ(after.buttons, 0);
  EXPECT_EQ(after.dx, 0);
}

// For the window's tests that are not about the title: until the program first reads the
// mouse nothing waits in real time, yet every new picture is shown; after it, the pace is
// the machine's again.
TEST(RealTimeDisplay, AnUnpacedTitleWaitsForNothingUntilTheFirstMousePoll) {
  for (const bool unpaced : {true, false}) {
    SCOPED_TRACE(unpaced ? "--unpaced-title" : "paced");
    pc98::Machine machine;
    CountedDisplay display;
    display.set_unpaced_title(unpaced);
    MouseEvent input;
    for (int blank = 0; blank < 3; ++blank) {
      change_screen(machine);
      ASSERT_TRUE(display.refresh(machine, input));
      next_blank(machine);
    }
    const long shows = std::count(display.done.begin(), display.done.end(), "show");
    const long waits = static_cast<long>(display.done.size()) - shows;
    EXPECT_EQ(shows, 3);
    EXPECT_EQ(waits, unpaced ? 0 : 3);
    machine.poll_mouse();
    display.done.clear();
    ASSERT_TRUE(display.refresh(machine, input));
    EXPECT_EQ(display.done, (std::vector<std::string>{"wait " + std::to_string(kPeriod)}))
        << "paced from the first poll on, a period after the last unpaced blank";
  }
}

// In play the game polls the mouse in every frame: the blank itself waits for nothing, and at
// the poll the page just flipped to goes out, then the wait, then the hand's input, so the
// game draws with what the hand did up to the blank's time.
TEST(RealTimeDisplay, WhileTheGamePollsEveryBlankTheWaitAndTheInputComeAtThePoll) {
  pc98::Machine machine;
  CountedDisplay display;
  start_play(machine, display);
  display.while_waiting = [](CountedDisplay& d) { d.latch().move(5, -3); };
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    next_blank(machine);
    MouseEvent input;
    ASSERT_TRUE(display.refresh(machine, input));
    EXPECT_EQ(display.done, std::vector<std::string>{}) << "nothing new, and no wait";
    change_screen(machine);  // the game's page flip
    ASSERT_TRUE(first_poll(machine, display, input));
    EXPECT_EQ(display.done, (std::vector<std::string>{"show", waited(kPeriod)}));
    EXPECT_EQ(input.dx, 5) << "what the hand did during the wait";
    EXPECT_EQ(input.dy, -3);
    display.done.clear();
  }
  EXPECT_EQ(display.missed_deadlines(), 0u);
}

// A game that stops polling (a fade after the last frame) is paced at the blanks again: the
// blank left for a poll that never came is waited for at the next one, so no time is lost.
TEST(RealTimeDisplay, ABlankWhosePollNeverComesIsWaitedForAtTheNext) {
  pc98::Machine machine;
  CountedDisplay display;
  start_play(machine, display);
  MouseEvent input;
  next_blank(machine);
  ASSERT_TRUE(display.refresh(machine, input));  // left for the poll
  for (int blank = 0; blank < 2; ++blank) {
    next_blank(machine);
    change_screen(machine);
    ASSERT_TRUE(display.refresh(machine, input));
  }
  EXPECT_EQ(display.done, (std::vector<std::string>{waited(kPeriod), "show", waited(kPeriod),
                                                    "show", waited(kPeriod)}));
}

// A present slower than the time left before the blank would take the input late: the input
// is taken on time, the picture goes out at the next blank, and the frame is counted.
TEST(RealTimeDisplay, APictureThatCannotGoOutBeforeItsBlankGoesOutAfterItAndIsCounted) {
  pc98::Machine machine;
  CountedDisplay display;
  display.show_cost = kPeriod * 6 / 10;
  start_play(machine, display);  // a picture that took 0.6 of a period, shown at a blank
  MouseEvent input;
  next_blank(machine);
  ASSERT_TRUE(display.refresh(machine, input));
  change_screen(machine);
  display.clock += kPeriod / 2;  // the game's own work took half a period
  display.done.clear();
  ASSERT_TRUE(first_poll(machine, display, input));
  // Half a period left, and the last picture took 0.6 of one.
  EXPECT_EQ(display.done, (std::vector<std::string>{waited(kPeriod / 2)}))
      << "no show before the wait";
  EXPECT_EQ(display.missed_deadlines(), 1u);
  display.done.clear();
  next_blank(machine);
  ASSERT_TRUE(display.refresh(machine, input));
  EXPECT_EQ(display.done, std::vector<std::string>{"show"}) << "the held-back picture, at once";
}

// The title runs whether the mouse is captured or not; at the program's first mouse poll a
// released mouse holds the machine with the card until the player's click, and what the hand
// did before it is dropped. A run that plays a script never waits for a player.
TEST(RealTimeDisplay, TheFirstPollWaitsForThePlayerUnlessCapturedOrScripted) {
  struct Case {
    const char* what;
    bool held, scripted;
    std::vector<std::string> at_first_poll;
  };
  const Case cases[] = {{"released", false, false, {"show", "start"}},
                        {"captured during the title", true, false, {}},
                        {"a script", false, true, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc98::Machine machine;
    CountedDisplay display;
    if (c.scripted) display.play_script();
    display.held = c.held;
    MouseEvent input;
    for (int blank = 0; blank < 3; ++blank) {
      change_screen(machine);
      ASSERT_TRUE(display.refresh(machine, input));
      next_blank(machine);
    }
    EXPECT_EQ(display.done, (std::vector<std::string>{"show", waited(kPeriod), "show",
                                                      waited(kPeriod), "show", waited(kPeriod)}))
        << "the title, paced and shown, released or not";
    display.done.clear();
    change_screen(machine);
    display.latch().move(30, 30);
    display.while_paused = [](CountedDisplay& d) {
      d.latch().discard();  // the capture
      d.latch().move(40, -7);
    };
    MouseEvent at_poll;
    ASSERT_TRUE(first_poll(machine, display, at_poll));
    EXPECT_EQ(display.done, c.at_first_poll);
    // Held, what the hand did since the click is the game's; else the input was the blank's.
    EXPECT_EQ(at_poll.dx, c.at_first_poll.empty() ? 0 : 40);
  }
}

}  // namespace
}  // namespace host
