/*
 * Runs a throwaway PostgreSQL cluster through its command line tools, and queries it through
 * libpq. The constructor makes the folder, runs initdb and starts the server on a probed port.
 * Later starts and stops go through pg_ctl(), which turns a failure into an exception carrying the
 * server's log. start() passes the port and addresses held in the object each time, so a restart
 * keeps them. pg_rows() opens a connection for each call, so it holds none open across a stop.
 */
#include "postgres_cluster.h"

#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/tool_run.h"

namespace scores_test {
namespace fs = std::filesystem;

namespace {

const fs::path kBin = "/usr/lib/postgresql/15/bin";

// A port nothing listens on now (the system's choice, given back at once).
int free_port() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port in `address` is zero, so bind lets the kernel pick one and getsockname reads it back.
  if (probe < 0 || bind(probe, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (probe >= 0) close(probe);
    throw std::runtime_error("no free port on 127.0.0.1");
  }
  close(probe);
  return ntohs(address.sin_port);
}

// The program as the cluster's owner: root hands it to nobody.
tool_run::Output as_owner(const std::string& program, const std::vector<std::string>& args) {
  if (geteuid() != 0) return tool_run::run((kBin / program).string(), args);
  // setpriv changes user, group and supplementary groups, then runs the program in its own place,
  // so the status and output are the program's.
  std::vector<std::string> wrapped = {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                      (kBin / program).string()};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  return tool_run::run("/usr/bin/setpriv", wrapped);
}

}  // namespace

PostgresCluster::PostgresCluster() {
  if (!fs::exists(kBin / "initdb") || !fs::exists(kBin / "pg_ctl")) {
    throw std::runtime_error(
        "PostgreSQL 15 is not installed (no /usr/lib/postgresql/15/bin/initdb): "
        "scripts/setup.sh --test installs postgresql-15");
  }
  std::string pattern = (fs::temp_directory_path() / "pemi2-pg-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in `pattern` and makes a folder only its owner can
  // enter, hence the chown below when root runs the tools as nobody.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
  dir_ = pattern;
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      throw std::runtime_error("cannot give " + dir_.string() + " to the user nobody");
    }
  }
  const auto made = as_owner("initdb", {"-D", (dir_ / "data").string(), "-U", "pemi2",
                                        "--auth=trust", "-E", "UTF8", "--locale=C", "-N"});
  if (made.status != 0) throw std::runtime_error("initdb failed: " + made.err);
  // A port another process takes between the probe and the start: try another.
  for (int attempt = 0;; ++attempt) {
    port_ = free_port();
    try {
      start();
      break;
    } catch (const std::runtime_error&) {
      // Five ports are tried, attempts 0 to 4. A start that fails for another reason is retried
      // too, and the last error goes to the caller.
      if (attempt == 4) throw;
    }
  }
}

PostgresCluster::~PostgresCluster() {
  // Immediate mode skips the shutdown checkpoint, as the data is deleted next. The result is
  // ignored because a test may have stopped the server already.
  as_owner("pg_ctl", {"-D", (dir_ / "data").string(), "-m", "immediate", "-w", "stop"});
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string PostgresCluster::url(const std::string& database) const {
  return "postgresql://pemi2@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PostgresCluster::new_database() {
  const auto name = "scores" + std::to_string(++databases_);
  pg_rows(url(), "CREATE DATABASE " + name);
  return url(name);
}

void PostgresCluster::pg_ctl(const std::vector<std::string>& args) {
  // -w makes pg_ctl wait until the start or stop is complete, for at most 60 seconds, so callers
  // can connect as soon as start() returns.
  std::vector<std::string> all = {"-D", (dir_ / "data").string(), "-w", "-t", "60"};
  all.insert(all.end(), args.begin(), args.end());
  const auto done = as_owner("pg_ctl", all);
  if (done.status != 0) {
    // The message takes the last argument as the action, so callers put "start" or "stop" at the
    // end.
    throw std::runtime_error("pg_ctl " + args.back() + " failed: " + done.err + log());
  }
}

void PostgresCluster::start() {
  pg_ctl({"-l", (dir_ / "postgres.log").string(), "-o",
          "-c port=" + std::to_string(port_) + " -c listen_addresses=" + addresses_ +
              " -c unix_socket_directories=" + dir_.string() +
              " -c fsync=off -c max_connections=300",
          "start"});
}

void PostgresCluster::listen_also(const std::string& address, const std::string& client) {
  // The temporary stream closes at the end of this statement, so the new line is on disk before
  // the server restarts and reads it.
  std::ofstream(dir_ / "data" / "pg_hba.conf", std::ios::app)
      << "host all all " << client << "/32 trust\n";
  // PostgreSQL reads listen_addresses only at startup, so a reload would not do. The list has no
  // spaces, since it goes unquoted into the -o string.
  addresses_ += "," + address;
  stop("fast");
  start();
}

void PostgresCluster::stop(const std::string& mode) { pg_ctl({"-m", mode, "stop"}); }

std::string PostgresCluster::log() const {
  std::ifstream in(dir_ / "postgres.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::vector<std::string>> pg_rows(const std::string& url, const std::string& sql) {
  PGconn* connection = PQconnectdb(url.c_str());
  if (PQstatus(connection) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish frees it. A failed
    // connection needs PQfinish as well.
    const std::string reason = PQerrorMessage(connection);
    PQfinish(connection);
    throw std::runtime_error("cannot connect to " + url + ": " + reason);
  }
  PGresult* result = PQexec(connection, sql.c_str());
  const auto status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const std::string reason = PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(connection);
    throw std::runtime_error(sql + ": " + reason);
  }
  // A statement that returns no rows, such as CREATE DATABASE, leaves this empty.
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < PQntuples(result); ++row) {
    rows.emplace_back();
    for (int column = 0; column < PQnfields(result); ++column) {
      rows.back().push_back(PQgetvalue(result, row, column));
    }
  }
  PQclear(result);
  PQfinish(connection);
  return rows;
}

long pg_number(const std::string& url, const std::string& sql) {
  const auto rows = pg_rows(url, sql);
  // A NULL arrives as "", on which std::stol throws: an aggregate that can be NULL, such as MAX
  // over no rows, needs a COALESCE in the query.
  return rows.empty() || rows[0].empty() ? 0 : std::stol(rows[0][0]);
}

}  // namespace scores_test
