// File systems mounted for one test: a small tmpfs over a directory, to make a disk that is
// full or read-only. The test process first moves into a mount namespace of its own, so the
// mounts are seen only by it and the programs it starts, and vanish when it ends, whatever
// way it ends. Needs root; where that or the mount fails, `available()` says why.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

class PrivateMount {
 public:
  // A tmpfs of `bytes` (whole pages) over `dir`, which must exist.
  PrivateMount(const std::filesystem::path& dir, std::size_t bytes) : dir_(dir) {
    if (geteuid() != 0) {
      why_not_ = "needs root to mount";
    } else if (unshare(CLONE_NEWNS) != 0) {
      why_not_ = std::string("unshare: ") + std::strerror(errno);
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why_not_ = std::string("making the mounts private: ") + std::strerror(errno);
    } else if (mount("pemi2-test", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                     ("size=" + std::to_string(bytes) + ",mode=0755").c_str()) != 0) {
      why_not_ = std::string("mounting a tmpfs: ") + std::strerror(errno);
    } else {
      mounted_ = true;
    }
  }
  ~PrivateMount() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  PrivateMount(const PrivateMount&) = delete;
  PrivateMount& operator=(const PrivateMount&) = delete;

  bool available() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  bool make_read_only() {
    return mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                 nullptr) == 0;
  }

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
  std::string why_not_;
};
