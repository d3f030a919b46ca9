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
  // A password in the URL stays out of the log: user:secret@host shows as user@host.
  const auto scheme = db.find("://") + 3;
  const auto at = db.find('@', scheme);
  const auto slash = db.find('/', scheme);
  if (at == std::string::npos || (slash != std::string::npos && slash < at)) return db;
  const auto colon = db.find(':', scheme);
  if (colon == std::string::npos || colon > at) return db;
  return db.substr(0, colon) + db.substr(at);
}

}  // namespace scores
