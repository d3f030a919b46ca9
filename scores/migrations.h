// The database's schema as numbered steps (scores/migrations/NNNN_what.sql, embedded at build
// time): a database records in PRAGMA user_version the last step it has taken.
#pragma once

#include <vector>

namespace scores {

struct Migration {
  int number;
  const char* name;
  const char* sql;
};

// In ascending order of number.
const std::vector<Migration>& migrations();

}  // namespace scores
