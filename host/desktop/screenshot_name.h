// The screenshot names both systems claim: "pemi2-YYYYMMDD-HHMMSS.png", then "-2", "-3", ...
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace host {

// Creates the empty file `path` only where none is; returns the reason when it cannot, with
// `taken` set when a file of that name is there.
using CreateNewFile = std::function<std::string(const std::string& path, bool& taken)>;

// The first name of the series in `directory` that `create` could make, or nothing with
// `error` set.
std::optional<std::string> claim_unused_name(const std::string& directory, std::time_t when,
                                             std::string& error, const CreateNewFile& create);

}  // namespace host
