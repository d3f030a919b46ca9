// The two addresses for whoever runs the server rather than plays: GET /healthz (200 "ok", or
// 503 and why, for a balancer or systemd's watchdog) and GET /metrics (Prometheus' text, to
// this machine and the addresses --metrics-from names only). Neither takes a token from the
// API's limit per address.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "health.h"
#include "http_server.h"
#include "server_metrics.h"

namespace scores {

class OpsRoutes {
 public:
  OpsRoutes(Health& health, ServerMetrics& metrics, std::vector<std::string> metrics_from);
  // The answer when the request is for one of these addresses; nothing for any other.
  std::optional<Response> handle(const Request& request);

 private:
  Health& health_;
  ServerMetrics& metrics_;
  std::vector<std::string> metrics_from_;
};

}  // namespace scores
