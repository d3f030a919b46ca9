/*
 * Runs libmicrohttpd and turns its callbacks into one handler call for each complete request. The
 * library calls on_request several times for a request; a Pending, kept in the library's
 * per-request state, carries the body and its start time from call to call until on_completed
 * deletes it. Memory for bodies is counted in bodies_held_, which the library's threads share, so
 * it changes only by atomic steps. Answers leave through send, which counts and logs them, while
 * requests closed without an answer are logged by cut_off. The handler runs on the library's
 * threads, so it must bear being called from several at once.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "client_address.h"
#include "server_log.h"
#include "server_metrics.h"

namespace scores {
namespace {

// One request while its body comes in, and the share of the bodies' memory it holds.
struct Pending {
  explicit Pending(std::atomic<std::size_t>& shared) : pool(shared) {}
  // Whatever was taken goes back here, however the request ended, so each successful hold is
  // matched once.
  ~Pending() { pool -= held; }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  // Takes `bytes` more from the pool; false, taking nothing, when it would go past `limit`.
  bool hold(std::size_t bytes, std::size_t limit) {
    // Another thread may change the pool between the load and the exchange. The exchange then
    // fails and puts the current value in `now`, and the limit is tested again. With a limit of
    // 100 and 90 taken, two requests for 10 cannot both succeed: the second sees 100 and is
    // refused.
    auto now = pool.load();
    do {
      if (now + bytes > limit) return false;
    } while (!pool.compare_exchange_weak(now, now + bytes));
    held += bytes;
    return true;
  }

  // This is the server's own counter, so the server must outlive its requests.
  std::atomic<std::size_t>& pool;
  std::size_t held = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::string body;
  bool too_large = false;
};

std::string peer_address(MHD_Connection* connection) {
  const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return "?";
  // Stays "?" for a family other than IPv4 and IPv6.
  char text[INET6_ADDRSTRLEN] = "?";
  if (info->client_addr->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(info->client_addr)->sin_addr, text,
              sizeof text);
  } else if (info->client_addr->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(info->client_addr)->sin6_addr, text,
              sizeof text);
  }
  return text;
}

// Who asks: the peer, or behind the trusted proxy the client it names.
std::string client_address(MHD_Connection* connection, const HttpSettings& settings) {
  const std::string peer = peer_address(connection);
  // The header counts only when the peer is the proxy, since any client can send one. The
  // comparison is by text, so trusted_proxy must be spelled as inet_ntop writes it.
  if (settings.trusted_proxy.empty() || peer != settings.trusted_proxy) return peer;
  const char* forwarded =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Forwarded-For");
  return forwarded_client(forwarded ? forwarded : "", peer);
}

// Called once for each argument. A repeated key keeps its last value, and a key without a value is
// stored as "". MHD_YES asks for the next one.
MHD_Result collect_argument(void* into, MHD_ValueKind, const char* key, const char* value) {
  (*static_cast<std::map<std::string, std::string>*>(into))[key] = value ? value : "";
  return MHD_YES;
}

void log_from_library(void*, const char* format, va_list arguments) {
  char text[512];
  // A longer message is cut to 511 characters and still ends in a null.
  std::vsnprintf(text, sizeof text, format, arguments);
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  log_event(LogLevel::warn, "http", {{"msg", line}});
}

}  // namespace

struct HttpServer::Entry {
  // Queues the response and returns the library's verdict, which on_request passes on. It takes
  // over response.file: after this call the descriptor is the library's to close, or is closed
  // already.
  static MHD_Result send(MHD_Connection* connection, const Request& request, Response response,
                         std::chrono::steady_clock::time_point started) {
    MHD_Response* reply = nullptr;
    if (response.file >= 0) {
      reply = MHD_create_response_from_fd64(response.file_size, response.file);
      // Only a created reply owns the descriptor, so when creation fails it has to be closed here.
      if (!reply) close(response.file);
    } else {
      // The library sends after this function has returned and `response` is gone, so it needs a
      // copy of its own.
      reply = MHD_create_response_from_buffer(response.body.size(), response.body.data(),
                                              MHD_RESPMEM_MUST_COPY);
    }
    if (!reply) return MHD_NO;
    MHD_add_response_header(reply, MHD_HTTP_HEADER_CONTENT_TYPE, response.content_type.c_str());
    MHD_add_response_header(reply, "X-Content-Type-Options", "nosniff");
    for (const auto& [name, value] : response.headers) {
      MHD_add_response_header(reply, name.c_str(), value.c_str());
    }
    // Told before it is sent, so that a client that has its answer finds it in the log.
    const auto took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    server_metrics().answered(request.path, response.status, took);
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.1f", took * 1000);
    log_event(LogLevel::info, "request",
              {{"addr", request.address},
               {"method", request.method},
               {"route", route_family(request.path)},
               {"path", request.path},
               {"status", std::to_string(response.status)},
               {"ms", ms}});
    const auto queued =
        MHD_queue_response(connection, static_cast<unsigned>(response.status), reply);
    // Queuing took a reference of its own. This gives up ours, and the library frees the reply
    // once it is sent, or here if queuing failed.
    MHD_destroy_response(reply);
    return queued;
  }

  // A request whose connection is closed before any answer.
  static void cut_off(const std::string& address, const Request& request, const std::string& why) {
    log_event(LogLevel::warn, "cut_off",
              {{"addr", address},
               {"method", request.method},
               {"route", route_family(request.path)},
               {"path", request.path},
               {"reason", why}});
  }

  static Response too_large(const HttpServer& server) {
    // The connection is closed after this answer, so what is left of the body is not taken for a
    // next request.
    return Response::of(413, "application/json",
                        "{\"error\":\"the body is larger than " +
                            std::to_string(server.settings_.max_body) + " bytes\"}",
                        {{"Connection", "close"}});
  }

  // The library calls this first with the head alone and *state null, then once for each piece of
  // the body with *upload_size above zero, and last with zero, when the request is complete and
  // can be answered. Setting *upload_size to 0 reports a piece as used up; otherwise it would be
  // offered again. MHD_YES without a queued answer means go on, and MHD_NO closes the connection.
  static MHD_Result on_request(void* self, MHD_Connection* connection, const char* url,
                               const char* method, const char*, const char* upload_data,
                               std::size_t* upload_size, void** state) {
    auto& server = *static_cast<HttpServer*>(self);
    auto* pending = static_cast<Pending*>(*state);
    Request request;
    request.method = method;
    request.path = url;
    if (!pending) {
      // Owned through *state from here on; on_completed deletes it, also after the early answers
      // below.
      pending = new Pending(server.bodies_held_);
      *state = pending;
      const char* length =
          MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
      // Without a Content-Length, as with a chunked body, this is 0: nothing is set aside now, and
      // memory is taken as the pieces arrive.
      const auto announced = length ? std::strtoull(length, nullptr, 10) : 0;
      if (announced > server.settings_.max_body) {
        request.address = client_address(connection, server.settings_);
        return send(connection, request, too_large(server), pending->started);
      }
      // The whole body's memory is set aside before it is sent, or it is not sent.
      if (!pending->hold(announced, server.settings_.bodies_in_memory)) {
        request.address = client_address(connection, server.settings_);
        return send(connection, request,
                    Response::of(503, "application/json",
                                 "{\"error\":\"the server is busy; try again soon\"}",
                                 {{"Retry-After", "5"}, {"Connection", "close"}}),
                    pending->started);
      }
      return MHD_YES;
    }
    if (*upload_size != 0) {
      // A client that sends its body a little at a time, never silent for long enough to be
      // cut off as idle, still has only so long for all of it.
      if (std::chrono::steady_clock::now() - pending->started >
          std::chrono::seconds(server.settings_.body_seconds)) {
        // libmicrohttpd takes no answer while a body comes in: the connection is closed.
        cut_off(
            client_address(connection, server.settings_), request,
            "its body took longer than " + std::to_string(server.settings_.body_seconds) + " s");
        return MHD_NO;
      }
      // Reached by a body whose length was not announced. What was gathered is dropped and later
      // pieces are read and ignored, because the 413 can only be sent once the body has ended.
      if (pending->body.size() + *upload_size > server.settings_.max_body) {
        pending->too_large = true;
        pending->body.clear();
      } else if (!pending->too_large) {
        // Only what goes past the share already held is taken. With 1000 bytes announced and held,
        // pieces up to 1000 take nothing more; with none announced, pieces of 400 and 300 take 400
        // and then 300.
        const auto more = pending->body.size() + *upload_size;
        if (more > pending->held &&
            !pending->hold(more - pending->held, server.settings_.bodies_in_memory)) {
          cut_off(client_address(connection, server.settings_), request,
                  "the server holds as many bodies as it may");
          return MHD_NO;
        }
        pending->body.append(upload_data, *upload_size);
      }
      *upload_size = 0;
      return MHD_YES;
    }
    request.address = client_address(connection, server.settings_);
    if (pending->too_large) return send(connection, request, too_large(server), pending->started);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collect_argument, &request.query);
    // The memory stays counted in `pending` although the body moves out, since the handler still
    // uses it.
    request.body = std::move(pending->body);
    Response response;
    try {
      // An exception must not unwind into the C library that called us, so it becomes a 500. Its
      // text goes to the log and the client gets only a general message.
      response = server.handler_(request);
    } catch (const std::exception& error) {
      log_event(LogLevel::error, "internal_error",
                {{"route", route_family(request.path)}, {"msg", error.what()}});
      response = Response::of(500, "application/json",
                              "{\"error\":\"the server failed; try again later\"}");
    }
    return send(connection, request, std::move(response), pending->started);
  }

  // The library calls this when a request is over, whether answered or broken off. Deleting the
  // Pending returns its memory to the pool; a null state is harmless.
  static void on_completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
    delete static_cast<Pending*>(*state);
    *state = nullptr;
  }
};

HttpServer::HttpServer(const HttpSettings& settings, Handler handler)
    : settings_(settings), handler_(std::move(handler)) {
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  const sockaddr* where = nullptr;
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG;
  if (inet_pton(AF_INET, settings.address.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    // The port goes into the address itself, because with MHD_OPTION_SOCK_ADDR the library binds
    // to that and not to its port argument.
    v4.sin_port = htons(static_cast<std::uint16_t>(settings.port));
    where = reinterpret_cast<const sockaddr*>(&v4);
  } else if (inet_pton(AF_INET6, settings.address.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(settings.port));
    where = reinterpret_cast<const sockaddr*>(&v6);
    flags |= MHD_USE_IPv6;
  } else {
    throw std::runtime_error("cannot listen on '" + settings.address + "': not an IP address");
  }
  // The threads may call on_request before this constructor ends, so the settings, the handler and
  // the body counter must be ready by now; daemon_ and port_ are not, and on_request uses neither.
  // `where` points at a local, which lasts through this call. Behind a proxy all clients share one
  // peer address, so the limit per address is switched off with 0.
  daemon_ = MHD_start_daemon(
      flags, static_cast<std::uint16_t>(settings.port), nullptr, nullptr, &Entry::on_request, this,
      MHD_OPTION_EXTERNAL_LOGGER, &log_from_library, nullptr, MHD_OPTION_SOCK_ADDR, where,
      MHD_OPTION_THREAD_POOL_SIZE, settings.threads, MHD_OPTION_CONNECTION_TIMEOUT,
      settings.idle_timeout_seconds, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
      settings.trusted_proxy.empty() ? settings.connections_per_address : 0u,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, settings.connection_memory, MHD_OPTION_CONNECTION_LIMIT,
      1000u, MHD_OPTION_NOTIFY_COMPLETED, &Entry::on_completed, nullptr, MHD_OPTION_END);
  if (!daemon_) {
    throw std::runtime_error("cannot listen on " + settings.address + ":" +
                             std::to_string(settings.port) + ": " + std::strerror(errno));
  }
  // With port 0 the system chose the port, so the daemon is asked which one it got.
  const auto* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  port_ = info ? info->port : settings.port;
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::stop() {
  // Returns once the library's threads have ended, so no callback uses the server afterwards.
  // Clearing daemon_ makes a second stop, such as the destructor's, do nothing.
  if (daemon_) MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

}  // namespace scores
