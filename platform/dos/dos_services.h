// The DOS and port services the game calls: port output, console operations, the C library.
//
// What a DOS program on the PC-9801 reaches through I/O ports, DOS calls and the C library's
// console output; with the kit's header, all that the game includes. Defined in dos_ports.cpp
// (outp), dos_console.cpp (the console operations, dos_printf, dos_time, dos_exit) and
// dos_files.cpp (dos_fopen, dos_read_file, dos_replace_file_if and the others on files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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

// Not a DOS call but the one way the program and its host read a file: opened as dos_fopen
// opens one (regular files only, never blocking; a name without '/' matched regardless of
// case, a path taken as it is; a name the directory lacks may be a file the host installed)
// and read at most `limit` bytes. kWhole refuses a longer file
// (EFBIG), kStart gives its first `limit` bytes. False with errno set on any failure.
enum class DosRead { kWhole, kStart };
bool dos_read_file(const char* name, std::size_t limit, DosRead part, std::string& bytes);

// Replaces the file's content by `size` bytes so that a failure at any point, the process
// being killed included, leaves the old file as it was; what a killed save leaves beside it
// is cleared by the next save. A symbolic link stays in place: the file it leads to is the
// one replaced. A read-only file (no write permission, or none for anybody: DOS's read-only
// attribute) is not replaced. Where the folder takes no new file but the file may be written,
// it is written in place and synced. Returns false when the new content could not be made
// durable.
bool dos_replace_file(const char* name, const void* data, std::size_t size);

// The same as a compare-and-replace, for a file that several programs share: under an
// exclusive lock on the file's folder (which every save and creation here takes), the file's
// first `read_limit` bytes are read again and `judge` says what becomes of them: kKeep leaves
// the file as it is (another program has saved something better since this one read it),
// kReplace replaces it, kSetAside first renames it to "<name>.unreadable-YYYYMMDD-HHMMSS" and
// says so on standard error (through the notice sink), so that nothing the judge cannot read
// is overwritten. Without a file the judge is not asked. True when the file was kept or
// replaced; false when it could not be read, set aside or replaced, or another save held the
// lock for seconds.
enum class DosVerdict { kKeep, kReplace, kSetAside };
using DosJudge = DosVerdict (*)(const std::string& old_content);
bool dos_replace_file_if(const char* name, const void* data, std::size_t size,
                         std::size_t read_limit, DosJudge judge);

// Creates the file with `size` bytes, with the same discipline as dos_replace_file, but only
// where nothing exists under its name (a dangling link's target is created): an existing
// file is never emptied or replaced. Returns false when it did not come into being whole.
bool dos_create_file(const char* name, const void* data, std::size_t size);

long dos_time();  // calendar time in seconds
[[noreturn]] void dos_exit(int status);
