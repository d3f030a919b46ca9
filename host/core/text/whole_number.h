// Whole decimal numbers as the command line and the input scripts write them.
#pragma once

#include <optional>
#include <string>

namespace host {

enum class Sign { kAllowed, kNone };

// `text` as a whole decimal number: digits only, after one '+' or '-' where a sign is allowed.
// Nothing for anything else, an empty text or a number beyond long long.
std::optional<long long> parse_whole_number(const std::string& text, Sign sign);

// The calendar times the machine's clock takes (`--time`, a script's `time` line): whole
// seconds since 1970 from the first second of year 1 to the last of year 9999 in UTC, so a
// kept replay's name shows a date of four digits, and within a long, so the clock holds it
// with centuries of play to spare.
long earliest_calendar_time();
long latest_calendar_time();
std::optional<long> parse_calendar_time(const std::string& text);
// What a refusal says of that range: "whole seconds since 1970 from ... (the years 1 to 9999)".
std::string calendar_time_range();

}  // namespace host
