// Whole decimal numbers as the command line and the input scripts write them.
#pragma once

#include <optional>
#include <string>

namespace host {

enum class Sign { kAllowed, kNone };

// `text` as a whole decimal number: digits only, after one '+' or '-' where a sign is allowed.
// Nothing for anything else, an empty text or a number beyond long long.
std::optional<long long> parse_whole_number(const std::string& text, Sign sign);

}  // namespace host
