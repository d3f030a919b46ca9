// The database's schema as numbered steps (scores/migrations/NNNN_what.sql, embedded at build
// time): SQLite records in PRAGMA user_version the last step it has taken, PostgreSQL in the
// table pemi2_schema. A step both engines read alike is one file; where their dialects differ,
// NNNN_what.postgres.sql beside it is PostgreSQL's form of the same step.
#pragma once

#include <vector>

namespace scores {

struct Migration {
  int number;
  const char* name;
  const char* sql;           // SQLite's (and PostgreSQL's, when it has no form of its own)
  const char* postgres_sql;  // PostgreSQL's
};

// In ascending order of number.
const std::vector<Migration>& migrations();

}  // namespace scores
