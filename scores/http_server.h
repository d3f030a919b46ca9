// HTTP through libmicrohttpd: its own threads accept and read requests (epoll, a pool of
// threads), cut off slow clients, bound each connection's memory and connections per address;
// a request's body is gathered up to a cap (past it, 413 at once) and handed whole to one
// handler, whose response is sent and logged in one line.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct MHD_Daemon;

namespace scores {

struct Request {
  std::string method, path, address;
  std::map<std::string, std::string> query;  // the arguments, decoded
  std::string body;
};

struct Response {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int file = -1;  // when not -1: send this open file (the response closes it) instead of body
  std::uint64_t file_size = 0;

  static Response of(int status, std::string content_type, std::string body,
                     std::vector<std::pair<std::string, std::string>> headers = {}) {
    Response response;
    response.status = status;
    response.content_type = std::move(content_type);
    response.body = std::move(body);
    response.headers = std::move(headers);
    return response;
  }
};

struct HttpSettings {
  std::string address = "127.0.0.1";  // IPv4 or IPv6 text
  int port = 8642;                    // 0: the system picks
  unsigned threads = 4;
  unsigned idle_timeout_seconds = 15;  // a client silent so long is cut off
  unsigned body_seconds = 60;          // a request's whole body must come within so long
  std::size_t max_body = std::size_t{8} << 20;
  unsigned connections_per_address = 32;
  std::size_t connection_memory = 64 << 10;  // each connection's buffer for its head
  // All the bodies being gathered at once: past it, a request is told to come back (503).
  std::size_t bodies_in_memory = std::size_t{256} << 20;
};

class HttpServer {
 public:
  using Handler = std::function<Response(const Request&)>;
  // Listens at once; throws std::runtime_error (one line) when it cannot.
  HttpServer(const HttpSettings& settings, Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return port_; }
  // Stops accepting and waits for the requests being answered.
  void stop();

  // Not for callers: libmicrohttpd's entry into the server.
  struct Entry;

 private:
  HttpSettings settings_;
  Handler handler_;
  std::atomic<std::size_t> bodies_held_{0};
  MHD_Daemon* daemon_ = nullptr;
  int port_ = 0;
};

}  // namespace scores
