// What the server draws from the system's cryptographic random source (OpenSSL's RAND_bytes):
// ids nobody can guess and the clocks of runs.
#pragma once

#include <cstdint>
#include <string>

namespace scores {

// 16 random bytes in base64url without padding: 22 characters.
std::string random_id();

// A uniform draw from [low, high].
std::int64_t random_between(std::int64_t low, std::int64_t high);

// The clocks a run is dealt from: 1980-01-01 00:00:00 to 2037-12-31 23:59:59 UTC, which the
// game's DOS date shows as it is and every build's clock holds (the page's and the Windows
// program's calendar time is 32 bits: to 2038-01-19).
inline constexpr std::int64_t kEarliestRunClock = 315532800;
inline constexpr std::int64_t kLatestRunClock = 2145916799;

}  // namespace scores
