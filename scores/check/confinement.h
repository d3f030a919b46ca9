// Shuts a checking child in: its files to its working folder, no network, no programs started,
// no other process reached. The child calls it on itself, single-threaded, before anything it
// checks is read.
#pragma once

#include <string>

namespace scores {

struct Confinement {
  bool files_confined = false;  // chrooted into the working folder (in a namespace of its own)
  std::string files_note;       // why not, when not: the system call refused
  std::string
      failure;  // the filter could not be set, or a namespace was left unusable: run nothing
};

// Enters new user, mount, network and IPC namespaces where the system allows it (a plain
// chroot as root where it does not), chroots into the working folder, drops every capability
// and sets a system-call filter that refuses sockets, execve, ptrace, mounts, the kernel's
// key ring, new processes and signals to any process but itself. Where the files cannot be confined
// the filter is still set.
Confinement confine_to_working_folder();

}  // namespace scores
