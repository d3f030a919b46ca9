// The PostgreSQL store's health check: a connection of its own on which a trivial query must
// be answered within a bound, made without blocking (libpq's asynchronous calls and poll), so
// that a database that hangs, or a network that drops every packet, is told within the bound
// rather than after libpq's own time-outs. A connection that missed the bound is dropped and
// made again at the next check.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <mutex>
#include <string>

namespace scores::pg {

class Probe {
 public:
  explicit Probe(std::string url) : url_(std::move(url)) {}
  ~Probe() { drop(); }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // "" when the database answered and takes writes, else why not in one line.
  std::string problem(std::chrono::milliseconds bound);

 private:
  using Deadline = std::chrono::steady_clock::time_point;
  std::string connect(Deadline deadline);
  std::string ask(Deadline deadline);
  // Waits until the connection's socket is ready for `events` or the deadline; false then.
  bool ready(short events, Deadline deadline) const;
  void drop();

  std::string url_;
  std::mutex mutex_;
  PGconn* connection_ = nullptr;
};

}  // namespace scores::pg
