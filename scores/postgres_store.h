// The store in PostgreSQL, for any number of servers and workers on one database: a small pool
// of connections (one per thread at a time, never shared), every statement through
// PQexecParams with bound parameters, the schema brought up to date by the numbered migrations
// under an advisory lock, so that servers starting at once take each step once. A connection
// that was lost is made again at the next call; a queued game is claimed with
// SELECT ... FOR UPDATE SKIP LOCKED, so that workers never wait on each other's games.
#pragma once

#include <memory>
#include <string>

#include "store.h"

namespace scores {

// Connects to the database `url` names (postgresql://...) and migrates it; throws StoreError
// (StoreUnreachable when no connection could be made) with one line.
std::unique_ptr<Store> open_postgres_store(const std::string& url);

}  // namespace scores
