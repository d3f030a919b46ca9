/*
 * Wraps libpq's blocking calls: the constructor connects or throws, statements run through exec or
 * exec_script, and Result owns what they return. Values travel as text in both directions, so
 * numbers are converted here on the way out and back. A failed statement ends in fail, which
 * chooses the exception by the state the connection is left in.
 */
#include "postgres_connection.h"

#include <cstdio>
#include <cstdlib>

#include "text/terminal_text.h"

namespace scores::pg {
namespace {

// Without a processor of its own, libpq prints the server's notices to stderr.
void ignore_notice(void*, const char*) {}

}  // namespace

std::string first_line(const char* message) {
  std::string text = message ? message : "";
  const auto end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  return host::terminal_safe(text.empty() ? std::string("no reason given") : text);
}

Param param(std::int64_t value) { return std::to_string(value); }

Param param(double value) {
  char text[40];
  // 17 significant digits bring a double back exactly; 0.1 is sent as 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", value);
  return std::string(text);
}

long Result::changed() const {
  const char* count = PQcmdTuples(result_.get());
  // The count is an empty string for statements that have none, such as CREATE TABLE.
  return count && *count ? std::strtol(count, nullptr, 10) : 0;
}

std::string Result::text(int row, int column) const {
  return std::string(PQgetvalue(result_.get(), row, column),
                     static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
}

std::int64_t Result::integer(int row, int column) const {
  // SQL NULL reads as an empty string and so gives 0; null() tells the two apart.
  return std::strtoll(PQgetvalue(result_.get(), row, column), nullptr, 10);
}

double Result::real(int row, int column) const {
  return std::strtod(PQgetvalue(result_.get(), row, column), nullptr);
}

ConnectParams::ConnectParams(const std::string& url, const char* application)
    : keys{"connect_timeout",
           "keepalives_idle",
           "keepalives_interval",
           "keepalives_count",
           "tcp_user_timeout",
           "application_name",
           "dbname",
           nullptr},
      values{"5", "10", "5", "2", "15000", application, url.c_str(), nullptr} {}

Connection::Connection(const std::string& url) {
  const ConnectParams params(url, "pemi2-scores");
  // The final 1 lets dbname hold a whole URL, whose settings override the entries before it.
  connection_ = PQconnectdbParams(params.keys, params.values, 1);
  if (!connection_) throw StoreUnreachable("the database: out of memory");
  if (PQstatus(connection_) != CONNECTION_OK) {
    const auto reason = first_line(PQerrorMessage(connection_));
    // The destructor does not run when a constructor throws, so the connection is closed here,
    // after its message has been copied.
    PQfinish(connection_);
    connection_ = nullptr;
    throw StoreUnreachable("cannot reach the database: " + reason);
  }
  PQsetNoticeProcessor(connection_, ignore_notice, nullptr);
}

Result Connection::exec(const char* sql, const std::vector<Param>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  // These pointers lead into `params`, which outlives the call; a null pointer sends SQL NULL.
  for (const auto& value : params) values.push_back(value ? value->c_str() : nullptr);
  Result result(PQexecParams(connection_, sql, static_cast<int>(values.size()), nullptr,
                             values.data(), nullptr, nullptr, 0));
  const auto status = result.status();
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(result.raw(), "");
  return result;
}

void Connection::exec_script(const char* sql, const std::string& what) {
  // PQexec accepts several statements in one string, which PQexecParams does not.
  Result result(PQexec(connection_, sql));
  if (result.status() != PGRES_COMMAND_OK && result.status() != PGRES_TUPLES_OK) {
    fail(result.raw(), what + ": ");
  }
}

bool Connection::reusable() const {
  // Idle also rules out a transaction that has failed but not been rolled back.
  return PQstatus(connection_) == CONNECTION_OK && PQtransactionStatus(connection_) == PQTRANS_IDLE;
}

void Connection::fail(const PGresult* result, const std::string& what) {
  const auto reason =
      first_line(result ? PQresultErrorMessage(result) : PQerrorMessage(connection_));
  if (lost()) throw StoreUnreachable("the database: " + what + reason);
  throw StoreError("the database: " + what + reason);
}

}  // namespace scores::pg
