// Notices when the files of a directory change (a name, a size or a time of last change), so
// that the host can carry them to lasting storage once the game has finished writing them.
#pragma once

#include <string>

namespace web {

class DirectoryWatch {
 public:
  explicit DirectoryWatch(std::string path);
  // True once for each change since the last call (or since the watch began).
  bool changed();

 private:
  std::string listing() const;

  std::string path_;
  std::string last_;
};

}  // namespace web
