/*
 * Checks how pal_table and pal_tone turn into the 4-bit colours held by the machine's palette. The
 * tests fill these two globals, call pal_apply, pal_reset or a fade, then read the entries back.
 * Both globals and the machine outlive a test, so each test resets the machine before it starts.
 * Fades are watched through a hook at the vertical blanks, because their intermediate tones are
 * gone by the time they return.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kit/kit.h"
#include "machine/machine.h"
#include "support/machine_reset.h"

namespace {

// Tones outside 0 to 200 behave as the nearer end: -20 gives the row of 0, and 260 the row of 200.
struct ToneCase {
  int tone;
  int shown[4];  // for the 4-bit values 0, 7, 10 and 15
};

// v * t / 100 up to tone 100, 15 - (15 - v) * (200 - t) / 100 above, integer division.
const ToneCase kTones[] = {
    {0, {0, 0, 0, 0}},       {50, {0, 3, 5, 7}},     {100, {0, 7, 10, 15}},
    {101, {1, 8, 11, 15}},   {150, {8, 11, 13, 15}}, {199, {15, 15, 15, 15}},
    {200, {15, 15, 15, 15}}, {-20, {0, 0, 0, 0}},    {260, {15, 15, 15, 15}},
};

TEST(KitPalette, ToneFormulaAndClamping) {
  pc98::reset_machine();
  const std::uint8_t values[4] = {0x00, 0x70, 0xA5, 0xF0};  // the low nibble is not shown
  for (const ToneCase& c : kTones) {
    for (int i = 0; i < 4; ++i) {
      pal_table[i][0] = values[i];      // red
      // Reversing green gives an entry unequal channels (entry 0 has red 0 and green 15), so
      // mixed-up channels would fail.
      pal_table[i][1] = values[3 - i];  // green, reversed
      pal_table[i][2] = values[i];      // blue
    }
    pal_tone = c.tone;
    pal_apply();
    for (int i = 0; i < 4; ++i) {
      const pc98::Rgb4& e = pc98::machine().palette.entry(i);
      EXPECT_EQ(e.r, c.shown[i]) << "tone " << c.tone << " entry " << i;
      EXPECT_EQ(e.g, c.shown[3 - i]) << "tone " << c.tone << " entry " << i;
      EXPECT_EQ(e.b, c.shown[i]) << "tone " << c.tone << " entry " << i;
    }
  }
}

TEST(KitPalette, ResetShowsTheDefaultTableAtNormalTone) {
  pc98::reset_machine();
  // A tone other than 100, so that the last check shows pal_reset setting it.
  pal_tone = 150;
  pal_reset();
  const char* expected[16] = {"000", "00f", "f00", "f0f", "0f0", "0ff", "ff0", "fff",
                              "777", "00a", "a00", "a0a", "0a0", "0aa", "aa0", "aaa"};
  for (int i = 0; i < 16; ++i) {
    const pc98::Rgb4& e = pc98::machine().palette.entry(i);
    char text[16];
    std::snprintf(text, sizeof text, "%x%x%x", e.r, e.g, e.b);
    EXPECT_STREQ(text, expected[i]) << "entry " << i;
  }
  EXPECT_EQ(pal_tone, 100);
}

// Notes the red level of entry 7 (white) at every vertical blank.
class ToneRecorder : public pc98::MachineHooks {
 public:
  void on_vblank(pc98::Machine& m) override { levels.push_back(m.palette.entry(7).r); }
  std::vector<int> levels;
};

TEST(KitPalette, FadesStepTheToneOnAFixedVblankSchedule) {
  struct Fade {
    void (*run)(int);
    int from, step;
  };
  // Seventeen steps of 6 run from 200 down to 104, or from 100 up to 196. The end tone, 100 or
  // 200, is set after the last recorded blank, so it is checked separately below.
  for (const Fade fade : {Fade{pal_fade_in, 200, -6}, Fade{pal_fade_out, 100, 6}}) {
    for (const int speed : {1, 6}) {
      pc98::reset_machine();
      pal_reset();
      for (auto& entry : pal_table) entry[0] = entry[1] = entry[2] = 0x70;  // level 7 everywhere
      pal_tone = 123;  // shown before the fade's first blank
      pal_apply();
      ToneRecorder recorder;
      pc98::machine().set_hooks(&recorder);
      fade.run(speed);
      // The recorder lives only for this pass of the loop, so the machine must let go of it here.
      pc98::machine().set_hooks(nullptr);

      auto level = [](int tone) {
        return tone <= 100 ? 7 * tone / 100 : 15 - 8 * (200 - tone) / 100;
      };
      std::vector<int> expected = {level(123)};  // the first blank still shows the old tone
      for (int k = 0; k < 17; ++k) {
        for (int s = 0; s < speed; ++s) expected.push_back(level(fade.from + fade.step * k));
      }
      EXPECT_EQ(recorder.levels, expected) << "speed " << speed;
      // 18 blanks at speed 1 and 103 at speed 6.
      EXPECT_EQ(recorder.levels.size(), 1u + 17u * speed);
      EXPECT_EQ(pal_tone, fade.step < 0 ? 100 : 200);
      EXPECT_EQ(pc98::machine().palette.entry(3).r, fade.step < 0 ? 7 : 15);
    }
  }
}

TEST(KitPalette, WaitVblankMovesTheClock) {
  pc98::reset_machine();
  wait_vblank();
  EXPECT_EQ(pc98::machine().clock.vblank(), 1u);
}

}  // namespace
