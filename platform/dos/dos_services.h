// The DOS and port services the game calls: port output, console operations, the C library.
//
// What a DOS program on the PC-9801 reaches through I/O ports, DOS calls and the C library's
// console output; with the kit's header, all that the game includes. Defined in dos_ports.cpp
// (outp), dos_console.cpp (the console operations, dos_printf, dos_time, dos_exit) and
// dos_files.cpp (dos_fopen, dos_replace_file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "machine/ports.h"  // the port numbers outp takes

void outp(std::uint16_t port, std::uint8_t value);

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
