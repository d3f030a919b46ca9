// The I/O ports the machine answers, by number: what Machine::out and the kit write to.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t PORT_GDC_COMMAND = 0xA2;   // write: 0Dh display on, 0Ch display off
inline constexpr std::uint16_t PORT_DISPLAY_PAGE = 0xA4;  // the page shown, 0 or 1
inline constexpr std::uint16_t PORT_DRAW_PAGE = 0xA6;     // the page drawn and read, 0 or 1
inline constexpr std::uint16_t PORT_PALETTE_INDEX = 0xA8;
inline constexpr std::uint16_t PORT_PALETTE_GREEN = 0xAA;
inline constexpr std::uint16_t PORT_PALETTE_RED = 0xAC;
inline constexpr std::uint16_t PORT_PALETTE_BLUE = 0xAE;
inline constexpr std::uint16_t PORT_MODE_FLIPFLOP2 = 0x6A;  // 01h: 16-colour analog mode
inline constexpr std::uint16_t PORT_GRCG_MODE = 0x7C;
inline constexpr std::uint16_t PORT_GRCG_TILE = 0x7E;
