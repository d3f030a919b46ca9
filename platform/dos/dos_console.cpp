// The kit's console operations and DOS's standard output: everything reaches the emulated
// console a byte at a time, at once, as DOS's fast console output would deliver it.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dos/dos_services.h"
#include "machine/machine.h"

using pc98::machine;

namespace {

constexpr int kStdIn = 0, kStdOut = 1, kStdErr = 2;
constexpr int kDosInvalidHandle = 6;
constexpr int kDosAccessDenied = 5;

void put_sequence(const char* sequence) {
  machine().console.write(sequence, std::strlen(sequence));
}

}  // namespace

void con_clear() { put_sequence("\x1b[2J"); }
void con_25_lines() { put_sequence("\x1b[>3l"); }
void con_cursor_hide() { put_sequence("\x1b[>5h"); }
void con_cursor_show() { put_sequence("\x1b[>5l"); }
void con_fkeys_hide() { put_sequence("\x1b[>1h"); }
void con_fkeys_show() { put_sequence("\x1b[>1l"); }

void con_locate(int column, int row) {
  // The extension interrupt takes DL and DH: each a byte.
  machine().console.locate(column & 0xFF, row & 0xFF);
}

void con_put_string(const char* text) {
  if (text) con_write_handle(kStdOut, text, static_cast<int>(std::strlen(text)));
}

int con_write_handle(int handle, const void* buffer, int n) {
  // Only the three standard handles, all of them the console, are open in this program.
  if (handle != kStdIn && handle != kStdOut && handle != kStdErr) return -kDosInvalidHandle;
  if (n < 0 || (n > 0 && buffer == nullptr)) return -kDosAccessDenied;
  machine().console.write(buffer, static_cast<std::size_t>(n));
  return n;
}

// Nothing here types keys or reads the BIOS work area's flag: there is nothing to flush or set.
void key_flush() {}
void sys_flag_on() {}
void sys_flag_off() {}

int dos_printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  // A line of the screen fits on the stack; only a longer text takes the heap.
  char line[256];
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return length;
  }
  std::vector<char> longer;
  const char* text = line;
  if (static_cast<std::size_t>(length) >= sizeof line) {
    longer.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(longer.data(), longer.size(), format, again);
    text = longer.data();
  }
  va_end(again);
  // Text mode: a line feed leaves the C library as CR LF.
  auto& console = machine().console;
  for (int i = 0; i < length; ++i) {
    if (text[i] == '\n') console.write(std::uint8_t{'\r'});
    console.write(static_cast<std::uint8_t>(text[i]));
  }
  return length;
}

long dos_time() { return machine().calendar_time(); }

void dos_exit(int status) {
  machine().hooks().on_exit(machine(), status);
  std::exit(status);
}
