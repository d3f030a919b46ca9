// Why a file the program writes by rename was not written, in words a user can act on.
#pragma once

#include <string>

namespace host {

// The reason for errno's failure of a save to `path`: where the name is no regular file (a
// folder, a FIFO, a device, a socket) what it is, else the system's own words.
std::string why_not_saved(const std::string& path);

}  // namespace host
