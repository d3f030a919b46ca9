#include "postgres_probe.h"

#include <poll.h>

#include "postgres_connection.h"

namespace scores::pg {
namespace {

std::string late(std::chrono::milliseconds bound, const char* what) {
  return std::string("the database did not ") + what + " within " + std::to_string(bound.count()) +
         " ms";
}

}  // namespace

std::string Probe::problem(std::chrono::milliseconds bound) {
  std::lock_guard hold(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // A connection kept from the last check may have been lost since (the server restarted):
  // then a new one is made, once, and it is what that one finds that is told.
  for (int attempt = 0;; ++attempt) {
    const bool kept = connection_ != nullptr;
    if (kept && PQstatus(connection_) != CONNECTION_OK) drop();
    if (!connection_) {
      if (auto failed = connect(deadline); !failed.empty()) {
        drop();
        return failed == "late" ? late(bound, "accept a connection") : failed;
      }
    }
    auto failed = ask(deadline);
    if (failed.empty()) return failed;
    const bool lost = PQstatus(connection_) != CONNECTION_OK;
    // Whatever the query left on the connection (a late answer), the next check starts afresh.
    drop();
    if (failed == "late") return late(bound, "answer");
    if (!(kept && lost && attempt == 0)) return failed;
  }
}

std::string Probe::connect(Deadline deadline) {
  // The time-outs are those of the store's connections, for a check that outlives its bound
  // in the kernel.
  const ConnectParams params(url_, "pemi2-scores health");
  connection_ = PQconnectStartParams(params.keys, params.values, 1);
  if (!connection_) return "the database: out of memory";
  if (PQstatus(connection_) == CONNECTION_BAD) {
    return "cannot reach the database: " + first_line(PQerrorMessage(connection_));
  }
  for (auto polling = PGRES_POLLING_WRITING;;) {
    if (polling == PGRES_POLLING_OK) break;
    if (polling == PGRES_POLLING_FAILED) {
      return "cannot reach the database: " + first_line(PQerrorMessage(connection_));
    }
    if (!ready(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) return "late";
    polling = PQconnectPoll(connection_);
  }
  PQsetnonblocking(connection_, 1);
  return "";
}

std::string Probe::ask(Deadline deadline) {
  // A standby in recovery answers but takes no write.
  if (!PQsendQuery(connection_, "SELECT pg_is_in_recovery()")) {
    return "the database: " + first_line(PQerrorMessage(connection_));
  }
  for (;;) {
    const int flushed = PQflush(connection_);
    if (flushed < 0) return "the database: " + first_line(PQerrorMessage(connection_));
    if (flushed == 0) break;
    if (!ready(POLLOUT, deadline)) return "late";
  }
  std::string failed, answer;
  for (;;) {
    while (PQisBusy(connection_)) {
      if (!ready(POLLIN, deadline)) return "late";
      if (!PQconsumeInput(connection_)) {
        return "the database: " + first_line(PQerrorMessage(connection_));
      }
    }
    PGresult* result = PQgetResult(connection_);
    if (!result) break;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1) {
      answer = PQgetvalue(result, 0, 0);
    } else if (failed.empty()) {
      failed = "the database: " + first_line(PQresultErrorMessage(result));
    }
    PQclear(result);
  }
  if (!failed.empty()) return failed;
  if (answer == "t") return "the database is a standby in recovery: it takes no write";
  return "";
}

bool Probe::ready(short events, Deadline deadline) const {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd socket{PQsocket(connection_), events, 0};
    const int got = poll(&socket, 1, static_cast<int>(left.count()));
    if (got > 0) return true;
    if (got == 0) return false;
    // EINTR: the time that is left, again.
  }
}

void Probe::drop() {
  if (connection_) PQfinish(connection_);
  connection_ = nullptr;
}

}  // namespace scores::pg
