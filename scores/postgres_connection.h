// One libpq connection and the results of statements on it: what postgres_store.cpp needs of
// libpq, each failure a one-line StoreError (StoreUnreachable when the connection is gone).
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store.h"

namespace scores::pg {

// libpq's messages run over lines ("connection to ... failed: ...\n\tIs the server ..."): the
// first, terminal-safe, says it.
std::string first_line(const char* message);

// What every connection of the server asks of libpq, the URL last so that what it says wins:
// a connection made within 5 s, and one whose peer has gone (a cut network) failing within
// some 15 s. `keys` and `values` as PQconnectdbParams takes them, each ending with a null.
struct ConnectParams {
  ConnectParams(const std::string& url, const char* application);
  const char* keys[8];
  const char* values[8];
};

// A statement's parameter, as text (libpq's text format); nothing is NULL.
using Param = std::optional<std::string>;
Param param(std::int64_t value);
Param param(double value);
inline Param param(const std::string& value) { return value; }

class Result {
 public:
  explicit Result(PGresult* result) : result_(result, PQclear) {}
  // PGRES_FATAL_ERROR when there is no result at all (out of memory, the connection lost).
  ExecStatusType status() const {
    return result_ ? PQresultStatus(result_.get()) : PGRES_FATAL_ERROR;
  }
  const PGresult* raw() const { return result_.get(); }
  int rows() const { return PQntuples(result_.get()); }
  // Rows an UPDATE, INSERT or DELETE touched.
  long changed() const;
  bool null(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
  std::string text(int row, int column) const;
  std::int64_t integer(int row, int column) const;
  double real(int row, int column) const;
  bool boolean(int row, int column) const { return text(row, column) == "t"; }

 private:
  std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

class Connection {
 public:
  // Connects to `url` with bounded time-outs (connecting, and a peer gone silent).
  explicit Connection(const std::string& url);
  ~Connection() { PQfinish(connection_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // One statement with bound parameters.
  Result exec(const char* sql, const std::vector<Param>& params = {});
  // Several statements without parameters (a migration's file).
  void exec_script(const char* sql, const std::string& what);
  // Whether it may go back to the pool: connected, and outside any transaction.
  bool reusable() const;
  bool lost() const { return PQstatus(connection_) == CONNECTION_BAD; }

 private:
  [[noreturn]] void fail(const PGresult* result, const std::string& what);
  PGconn* connection_ = nullptr;
};

}  // namespace scores::pg
