// Helpers for the long-running tests: how long to run, and how much memory a process holds.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

// `full`, or the smaller count PEMI2_SOAK_DIVISOR asks for (for the slower sanitizer builds).
inline long soak_count(long full) {
  const char* divisor = std::getenv("PEMI2_SOAK_DIVISOR");
  const long by = divisor ? std::atol(divisor) : 1;
  return by > 1 ? full / by : full;
}

// Resident memory of a process in bytes (this one by default), 0 when it cannot be read.
inline long resident_bytes(const std::string& pid = "self") {
  std::ifstream statm("/proc/" + pid + "/statm");
  long pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * sysconf(_SC_PAGESIZE);
}
