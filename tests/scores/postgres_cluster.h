// A real PostgreSQL for a test: initdb and pg_ctl from /usr/lib/postgresql/15/bin in a scratch
// folder of its own, on a free loopback port with its unix socket in that folder, fsync off
// for speed. As root it runs them as `nobody` (initdb refuses root). Stopped and removed when
// it goes out of scope, a failed test's too. Without PostgreSQL installed it throws, saying
// so: scripts/test.sh installs it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace scores_test {

class PostgresCluster {
 public:
  PostgresCluster();
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  int port() const { return port_; }
  // postgresql://pemi2@127.0.0.1:PORT/DATABASE
  std::string url(const std::string& database = "postgres") const;
  // A new, empty database of its own; its URL.
  std::string new_database();

  // Restarts it listening on `address` too, where `client` may connect from (a network
  // namespace of the test's own).
  void listen_also(const std::string& address, const std::string& client);

  // pg_ctl stop -m MODE ("fast", "immediate"), and start again on the same port.
  void stop(const std::string& mode = "fast");
  void start();
  std::string log() const;

 private:
  void pg_ctl(const std::vector<std::string>& args);
  std::filesystem::path dir_;
  int port_ = 0;
  int databases_ = 0;
  std::string addresses_ = "127.0.0.1";
};

// The rows a statement gives on the database `url` names, each a row of text ("" for NULL);
// throws with PostgreSQL's message when it fails.
std::vector<std::vector<std::string>> pg_rows(const std::string& url, const std::string& sql);
// The first column of the first row, as a number (0 when there is none).
long pg_number(const std::string& url, const std::string& sql);

}  // namespace scores_test
