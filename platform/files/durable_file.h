// Files that survive a failure at any moment: read without blocking and within a bound,
// saved through a locked temporary file beside the target that is made durable and renamed
// into place, so that a kill at any point leaves the old file or the new one, never a torn
// one. Paths are UTF-8; each system has its own form (durable_file.cpp for POSIX,
// durable_file_windows.cpp), the parts that are only names and order are shared
// (durable_file_common.cpp). The DOS file services, the settings and pemi2-pi build on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace files {

// Where the last separator of `path`'s folders is ('/'; on Windows '\\' as well), or npos.
std::size_t last_separator(const std::string& path);
// A path's directory ("." for a plain name).
std::string directory_of(const std::string& path);
// `path` with `suffix` added to its last component, which is cut short first where the
// whole would pass NAME_MAX.
std::string with_suffix(const std::string& path, const std::string& suffix);
// The last name of the chain of symbolic links that starts at `path`, as open() follows it;
// it need not exist (a dangling link). False, with errno set, on a loop or a broken read.
bool final_target(const std::string& path, std::string& target);

// What a name stands for, its last link not followed; kOther (errno set) also where that
// cannot be told, kMissing only where nothing is.
enum class Kind { kMissing, kFile, kFolder, kOther };
Kind kind_at(const std::string& path);
// The names in `folder` ("." and ".." left out); empty where it cannot be read.
std::vector<std::string> folder_entries(const std::string& folder);
// The calendar time `when` in the local zone, safe beside other threads.
std::tm local_time(std::time_t when);

// A regular file opened as fopen() would with `mode` ("r", "w+", ...), as bytes and without
// blocking, so that a FIFO or a device in its place cannot hold the program up (nor a
// terminal become its controlling one). Null with errno set (EISDIR, ENODEV, ...) otherwise.
std::FILE* open_stream(const std::string& path, const char* mode);
// Reads at most `limit` bytes of a regular file: kWhole refuses a longer file (EFBIG),
// kStart gives its first `limit` bytes. False with errno set on any failure.
enum class ReadPart { kWhole, kStart };
bool read_bounded(const std::string& path, std::size_t limit, ReadPart part, std::string& bytes);

// A read-only file: no write permission for this process, or none for anybody (which even
// the superuser's permission does not override here).
bool is_read_only(const std::string& target);

// The file that a save to `path` replaces, told without following `path` itself: a regular
// file there, or nothing, is `path`; a link is followed to the file at its end, which is
// replaced while the link stays. False, with errno set and nothing made, where that is a
// folder (EISDIR) or a device, FIFO or socket (ENODEV): such a name is never taken.
bool save_target(const std::string& path, std::string& target);

// Writes `size` bytes to a temporary file beside `target`, makes them durable and puts the
// file in `target`'s place (kReplace: the file save_target names, refused as it refuses;
// kFreeOnly: only where nothing holds that name); on any failure
// nothing is left beside it. Where the folder takes no new file but `target` may be written,
// a replacement is written in place and synced instead. What a killed save left beside the
// target is removed first.
enum class Place { kReplace, kFreeOnly };
bool write_and_rename(const std::string& target, const void* data, std::size_t size, Place place);
// Removes from `folder` the temporary files that killed saves of any name `saved_name`
// accepts left behind ("<name>.new-XXXXXX"), as a save removes those of its own name: only
// regular files of this user that no live save holds.
void remove_stale_saves(const std::string& folder,
                        const std::function<bool(const std::string& name)>& saved_name);
// Renames `from` to `to` only where nothing holds `to` (EEXIST otherwise).
bool move_into_free_place(const std::string& from, const std::string& to);
// Makes a rename in the folder that holds `target` durable.
void sync_directory(const std::string& target);

// The file at the end of `path`'s links replaced whole, as write_and_rename does; refused
// (errno set) for a directory, FIFO or device there, or a read-only file.
bool replace_file(const std::string& path, const void* data, std::size_t size);

// Every save and creation of a shared file holds an exclusive lock on the folder that
// holds the file for as long as it reads, judges and replaces it. The folder, not the file:
// a rename puts a new file in the old one's place, so a lock on the file would not keep a
// second saver out, and a lock file beside it would be one more file in the user's folder
// (and could not be made where the folder takes no new file). Where the folder cannot be
// opened or its file system has no locks, the save goes on unlocked, as before.
class FolderLock {
 public:
  // Waits up to about 5 s for the lock: a save takes milliseconds, so one that holds it
  // longer is stopped or stuck, and this one then fails rather than waits for ever.
  explicit FolderLock(const std::string& target);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held_by_another() const { return held_by_another_; }

 private:
  std::intptr_t handle_ = -1;  // the open folder: a descriptor, or Windows' HANDLE; -1: none
  bool held_by_another_ = false;
};

}  // namespace files
