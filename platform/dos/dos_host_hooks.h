// The host's hooks into the DOS file services, which the game never includes: who hears of a
// file saved whole, where the services' notices go, and a file read from where it was
// installed when the current directory holds none of that name.
#pragma once

#include <functional>
#include <string>

// True when the host has the file where it keeps it; false fails the save, so that the
// program says it could not save.
using DosFileSavedHook = bool (*)(const char* path);

inline DosFileSavedHook dos_file_saved_hook = nullptr;

// Who hears of a file the program has saved whole: the host, which may carry it on (the page
// copies it to lasting storage). None by default.
inline void dos_set_file_saved_hook(DosFileSavedHook hook) { dos_file_saved_hook = hook; }

// `path` has just been saved whole; tells the hook. The save's result: true unless the hook
// could not carry the file on.
inline bool dos_file_saved(const char* path) {
  return !dos_file_saved_hook || dos_file_saved_hook(path);
}

// Where the file services' one-line notices go (a file kept aside); the host passes one that
// escapes the line as it does every message. Without one: standard error, all but printable
// ASCII escaped.
void dos_set_notice(void (*say)(const char* line));

// A read through dos_read_file of the plain name `name` (any case) that finds no entry of
// that name in the current directory reads `path` instead, so a file installed with the
// program is read where it lies and an upgrade reaches every folder. Only reads: saves,
// creations and dos_fopen never reach `path`. One name at a time; a null name or an empty
// path clears it.
void dos_set_installed_file(const char* name, const std::string& path);

// What a file that holds nothing the game can read is renamed with when it is kept aside,
// by the machine's clock in local time: ".unreadable-YYYYMMDD-HHMMSS", then "-2", "-3", ...
// (`attempt`) where that name is taken. The page keeps its stored files aside the same way.
std::string dos_set_aside_suffix(int attempt);

// Runs `act` under the lock that a save of the shared file `name` (any case, its links
// followed) holds, so that what is judged by that file's content stays true while `act`
// works: another game's save of the file waits meanwhile. False, and `act` not run, where
// the name is no file to save or another save held the lock too long; else what `act` says.
bool dos_while_file_locked(const char* name, const std::function<bool()>& act);
