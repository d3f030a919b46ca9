// The kit's palette: a table of 16 colours shown at a tone, faded by stepping the tone one
// vertical blank at a time.
#include <algorithm>
#include <cstring>

#include "dos/dos_services.h"
#include "kit/kit.h"
#include "machine/machine.h"

namespace {

constexpr int kToneBlack = 0, kToneNormal = 100, kToneWhite = 200, kFadeStep = 6;

// A 4-bit value at tone t: towards black below 100, towards white above.
std::uint8_t apply_tone(std::uint8_t value, int tone) {
  const int v = value >> 4;
  const int shown =
      tone <= kToneNormal ? v * tone / 100 : 15 - (15 - v) * (kToneWhite - tone) / 100;
  return static_cast<std::uint8_t>(shown);
}

void show_at_tone(int tone) {
  pal_tone = tone;
  pal_apply();
}

void hold(int blanks) {
  for (int i = 0; i < blanks; ++i) wait_vblank();
}

}  // namespace

std::uint8_t pal_table[16][3];
int pal_tone = kToneNormal;

void pal_apply() {
  const int tone = std::clamp(pal_tone, kToneBlack, kToneWhite);
  for (int i = 0; i < 16; ++i) {
    outp(PORT_PALETTE_INDEX, static_cast<std::uint8_t>(i));
    outp(PORT_PALETTE_GREEN, apply_tone(pal_table[i][1], tone));
    outp(PORT_PALETTE_RED, apply_tone(pal_table[i][0], tone));
    outp(PORT_PALETTE_BLUE, apply_tone(pal_table[i][2], tone));
  }
}

void pal_reset() {
  std::memcpy(pal_table, PAL_DEFAULT, sizeof pal_table);
  show_at_tone(kToneNormal);
}

void pal_fade_in(int speed) {
  wait_vblank();
  for (int tone = kToneWhite; tone > kToneNormal; tone -= kFadeStep) {
    show_at_tone(tone);
    hold(speed);
  }
  show_at_tone(kToneNormal);
}

void pal_fade_out(int speed) {
  wait_vblank();
  for (int tone = kToneNormal; tone < kToneWhite; tone += kFadeStep) {
    show_at_tone(tone);
    hold(speed);
  }
  show_at_tone(kToneWhite);
}
