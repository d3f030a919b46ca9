// Who hears of a file the program has saved whole: the host, which may carry it on (the page
// copies its files to lasting storage). None by default.
#pragma once

using DosFileSavedHook = void (*)(const char* path);

inline DosFileSavedHook dos_file_saved_hook = nullptr;

inline void dos_set_file_saved_hook(DosFileSavedHook hook) { dos_file_saved_hook = hook; }

// `path` has just been saved whole; tells the hook. True, so that a save can end with it.
inline bool dos_file_saved(const char* path) {
  if (dos_file_saved_hook) dos_file_saved_hook(path);
  return true;
}
