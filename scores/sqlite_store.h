// The store in one SQLite 3 file: WAL mode, the schema brought up to date by the numbered
// migrations in one transaction each, every statement prepared once with bound parameters.
// One process at a time serves a database: a lock file beside it says which.
#pragma once

#include <memory>
#include <string>

#include "store.h"

namespace scores {

// Opens (or makes) the database at `path` and migrates it; throws StoreError with one line
// when the file is no database of ours, is newer than this program, or another server holds it.
std::unique_ptr<Store> open_sqlite_store(const std::string& path);

}  // namespace scores
