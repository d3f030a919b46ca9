// Who hears of a file the program has saved whole: the host, which may carry it on (the page
// copies it to lasting storage). None by default.
#pragma once

// True when the host has the file where it keeps it; false fails the save, so that the
// program says it could not save.
using DosFileSavedHook = bool (*)(const char* path);

inline DosFileSavedHook dos_file_saved_hook = nullptr;

inline void dos_set_file_saved_hook(DosFileSavedHook hook) { dos_file_saved_hook = hook; }

// `path` has just been saved whole; tells the hook. The save's result: true unless the hook
// could not carry the file on.
inline bool dos_file_saved(const char* path) {
  return !dos_file_saved_hook || dos_file_saved_hook(path);
}
