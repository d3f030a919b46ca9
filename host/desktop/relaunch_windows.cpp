/*
 * Starts the program again as a second process and ends this one once the spawn has succeeded.
 * remember_start supplies the arguments and the folder; relaunch edits them, sets the inherited
 * environment and folder, and quotes each word, since the C runtime joins them into a single
 * command line. A failure returns a line and leaves this process running.
 */
#include <direct.h>
#include <process.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/utf16_windows.h"
#include "relaunch.h"
#include "replay/replay_child.h"
#include "text/words.h"

namespace host {
namespace {

std::vector<std::string> started_with;  // the program's name first
std::wstring started_in;

// An argument as the new program's C runtime splits its command line again.
std::wstring quoted(const std::string& arg) {
  const std::wstring wide = utf16_from_utf8(arg);
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : wide) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows, so their count is held until the next
    // character is known: one backslash before a quote becomes three, one before a letter stays
    // one.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

}  // namespace

void remember_start(int argc, char** argv) {
  started_with.assign(argv, argv + argc);
  // With a null buffer the runtime allocates the string by malloc, hence the free below.
  if (wchar_t* folder = _wgetcwd(nullptr, 0)) {
    started_in = folder;
    std::free(folder);
  }
}

// Windows replaces no process: the new run starts beside this one, which then ends.
std::string relaunch(Relaunch purpose, const std::string& replay) {
  const std::string program = this_program();
  if (started_with.empty() || program.empty()) {
    return tr("cannot start pemi2 anew: its command line is unknown");
  }
  std::vector<std::string> args =
      without_watch(std::vector<std::string>(started_with.begin() + 1, started_with.end()));
  if (purpose == Relaunch::kWatchFromList) args.push_back("--watch=" + replay);
  const std::wstring name = utf16_from_utf8(kListVariable);
  _wputenv_s(name.c_str(), purpose == Relaunch::kPlay ? L"" : L"watching");  // "": unset
  if (started_in.empty() || _wchdir(started_in.c_str()) != 0) {
    return tr("cannot go back to the folder pemi2 was started in");
  }
  std::vector<std::wstring> words = {quoted(program)};
  for (const std::string& arg : args) words.push_back(quoted(arg));
  std::vector<const wchar_t*> argv;
  // Taken only after words is complete: a later push_back could move the strings and leave these
  // pointers dangling.
  for (const std::wstring& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  if (_wspawnv(_P_NOWAIT, utf16_from_utf8(program).c_str(), argv.data()) == -1) {
    return tr("cannot start pemi2 anew: %1", {std::strerror(errno)});
  }
  // Ends without destructors or exit handlers, which is why both streams are flushed before the
  // spawn.
  std::_Exit(0);
}

}  // namespace host
