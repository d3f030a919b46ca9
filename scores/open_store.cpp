/*
 * Picks the storage engine from the form of one string and prepares that string for display. Both
 * go by the same prefix test, so what is opened as PostgreSQL is also shown as a URL, and anything
 * else goes to SQLite.
 */
#include "postgres_store.h"
#include "sqlite_store.h"
#include "store.h"

namespace scores {

bool is_postgres_url(const std::string& db) {
  return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> open_store(const std::string& db) {
  return is_postgres_url(db) ? open_postgres_store(db) : open_sqlite_store(db);
}

std::string db_shown(const std::string& db) {
  if (!is_postgres_url(db)) return db;
  // A password in the URL stays out of the log: user:secret@host shows as user@host, and a
  // password=... parameter goes.
  std::string shown = db;
  const auto scheme = shown.find("://") + 3;
  const auto end_of_host = shown.find_first_of("/?", scheme);
  const auto at = shown.rfind('@', end_of_host);
  if (at != std::string::npos && at >= scheme) {
    // In user@host:5432 the first colon comes after the @, and with no colon find gives npos;
    // either way nothing is erased.
    const auto colon = shown.find(':', scheme);
    if (colon < at) shown.erase(colon, at - colon);
  }
  const auto query = shown.find('?');
  if (query == std::string::npos) return shown;
  std::string kept;
  // ?password=x&a=1 leaves ?a=1; when nothing is kept, the question mark goes too.
  for (auto from = query + 1; from <= shown.size();) {
    auto to = shown.find('&', from);
    if (to == std::string::npos) to = shown.size();
    const auto part = shown.substr(from, to - from);
    if (part.rfind("password=", 0) != 0 && !part.empty()) kept += (kept.empty() ? "" : "&") + part;
    from = to + 1;
  }
  return shown.substr(0, query) + (kept.empty() ? "" : "?" + kept);
}

}  // namespace scores
