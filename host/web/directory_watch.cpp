/*
 * Polls by comparing text snapshots: each call lists the directory afresh and keeps the new
 * listing when it differs, so file contents are never read.
 */
#include "directory_watch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace web {

// Members initialize in declaration order, so path_ must stay declared before last_: listing()
// reads it here.
DirectoryWatch::DirectoryWatch(std::string path) : path_(std::move(path)), last_(listing()) {}

bool DirectoryWatch::changed() {
  std::string now = listing();
  if (now == last_) return false;
  last_ = std::move(now);
  return true;
}

std::string DirectoryWatch::listing() const {
  std::vector<std::string> entries;
  // A directory that cannot be opened lists as empty, the same as one without files.
  if (DIR* dir = opendir(path_.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      struct stat info {};
      // An entry that vanishes between readdir and stat is left out.
      if (name == "." || name == ".." || stat((path_ + "/" + name).c_str(), &info) != 0) continue;
      entries.push_back(name + " " + std::to_string(info.st_size) + " " +
                        std::to_string(info.st_mtim.tv_sec) + "." +
                        std::to_string(info.st_mtim.tv_nsec));
    }
    closedir(dir);
  }
  // readdir promises no order; unsorted, the same files could look changed.
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const std::string& entry : entries) out += entry + "\n";
  return out;
}

}  // namespace web
