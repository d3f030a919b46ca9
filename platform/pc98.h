// Machine and console services: what a DOS program on the PC-9801 reaches through I/O ports,
// DOS calls and the C library's console output. This is the header the game includes.
#pragma once

#include <cstdint>
#include <cstdio>

// Ports the game writes directly.
inline constexpr std::uint16_t PORT_GDC_STATUS = 0xA0;    // read: bit 5 set during vertical sync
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

void outp(std::uint16_t port, std::uint8_t value);
std::uint8_t inp(std::uint16_t port);

// Kit console operations.
void con_clear();
void con_25_lines();
void con_cursor_hide();
void con_cursor_show();
void con_fkeys_hide();
void con_fkeys_show();
void con_locate(int column, int row);  // column first, both from 0
void con_put_string(const char* text);
int con_write_handle(int handle, const void* buffer, int n);
void key_flush();
void sys_flag_on();
void sys_flag_off();

// The C library as DOS provides it: standard output is the console (unbuffered, "\n" goes
// out as CR LF), files live in the current directory with names matched regardless of case.
int dos_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Opens regular files only: a directory, a FIFO or a device of that name counts as a file
// that cannot be opened, and none of them can hold the program up while it is tried.
std::FILE* dos_fopen(const char* name, const char* mode);
// Replaces the file's content by `size` bytes so that a failure at any point, the process
// being killed included, leaves the old file as it was; what a killed save leaves beside it
// is cleared by the next save. A symbolic link stays in place: the file it leads to is the
// one replaced. Returns false when the new content could not be made durable.
bool dos_replace_file(const char* name, const void* data, std::size_t size);
// Creates the file with `size` bytes, with the same discipline as dos_replace_file, but only
// where nothing exists under its name (a dangling link's target is created): an existing
// file is never emptied or replaced. Returns false when it did not come into being whole.
bool dos_create_file(const char* name, const void* data, std::size_t size);
long dos_time();  // calendar time in seconds
[[noreturn]] void dos_exit(int status);
