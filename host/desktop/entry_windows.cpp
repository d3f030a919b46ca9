// The Windows program's entry: a GUI-subsystem program, so no console window flashes up when
// a player starts it; started from a terminal it writes its help, errors and headless logs
// there all the same. The arguments reach the shared main (main.cpp, built as pemi2_main) in
// UTF-8, whatever the system's code page.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/utf16_windows.h"

int pemi2_main(int argc, char** argv);

namespace {

// A standard stream that the parent handed over (a file, a pipe) stays; one it left unset
// goes to the parent's console, when there is one.
void reach_parent_console() {
  const bool unset_out = GetStdHandle(STD_OUTPUT_HANDLE) == nullptr;
  const bool unset_err = GetStdHandle(STD_ERROR_HANDLE) == nullptr;
  const bool unset_in = GetStdHandle(STD_INPUT_HANDLE) == nullptr;
  if (!(unset_out || unset_err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (unset_out) (void)std::freopen("CONOUT$", "w", stdout);
  if (unset_err) (void)std::freopen("CONOUT$", "w", stderr);
  if (unset_in) (void)std::freopen("CONIN$", "r", stdin);
  SetConsoleOutputCP(CP_UTF8);
}

}  // namespace

int wmain(int argc, wchar_t** wide_argv) {
  reach_parent_console();
  // Every file and stream as bytes, as on the other systems: the frame log, the record and the
  // screen's text come out the same, with "\n" alone.
  _fmode = _O_BINARY;
  for (std::FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
  // Each monitor's own scale, so the window is drawn sharp; SDL reads the pixels it gets.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(utf8_from_utf16(wide_argv[i]));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int status = pemi2_main(argc, argv.data());
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}
