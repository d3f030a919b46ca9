/*
 * Answers two operational paths and returns nothing for other paths, leaving those to the caller.
 * Both paths test the method first and then build their answer anew for each request, marked
 * no-store so that a cache does not repeat an old state.
 */
#include "ops_routes.h"

#include <algorithm>

namespace scores {
namespace {

Response plain(int status, const std::string& line) {
  return Response::of(status, "text/plain; charset=utf-8", line + "\n",
                      {{"Cache-Control", "no-store"}});
}

// Nothing means the method is accepted and handling goes on; a value is the finished 405, with the
// Allow header HTTP asks for beside that status.
std::optional<Response> only_get(const Request& request) {
  if (request.method == "GET" || request.method == "HEAD") return std::nullopt;
  auto response = plain(405, "this address takes only GET, HEAD");
  response.headers.push_back({"Allow", "GET, HEAD"});
  return response;
}

// The last form is IPv4 loopback as a dual-stack IPv6 socket reports it, such as ::ffff:127.0.0.1.
bool is_loopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

}  // namespace

OpsRoutes::OpsRoutes(Health& health, ServerMetrics& metrics, std::vector<std::string> metrics_from)
    : health_(health), metrics_(metrics), metrics_from_(std::move(metrics_from)) {}

std::optional<Response> OpsRoutes::handle(const Request& request) {
  if (request.path == "/healthz") {
    if (auto wrong = only_get(request)) return wrong;
    const auto problem = health_.problem();
    if (problem.empty()) return plain(200, "ok");
    auto response = plain(503, problem);
    response.headers.push_back({"Retry-After", "30"});
    return response;
  }
  if (request.path == "/metrics") {
    if (auto wrong = only_get(request)) return wrong;
    // Listed addresses are compared as whole text: no ranges, and another spelling of the same
    // address does not match.
    if (!is_loopback(request.address) && std::find(metrics_from_.begin(), metrics_from_.end(),
                                                   request.address) == metrics_from_.end()) {
      return plain(403, "the metrics are for this machine and --metrics-from only");
    }
    auto response = Response::of(200, kExpositionType, metrics_.registry().exposition(),
                                 {{"Cache-Control", "no-store"}});
    return response;
  }
  return std::nullopt;
}

}  // namespace scores
