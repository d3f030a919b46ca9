// Client addresses as the server counts them: written one way (inet_ntop's), and behind a
// reverse proxy taken from the X-Forwarded-For it adds.
#pragma once

#include <string>

namespace scores {

bool is_ip_address(const std::string& text);
// The address as inet_ntop writes it ("::1" for "0:0:0:0:0:0:0:1"); `text` must be one.
std::string normal_ip_address(const std::string& text);
// The client a proxy names: the last entry of its X-Forwarded-For `header` (the one the
// proxy itself added; any before it came from the client), when that is an address; else
// `peer`, the proxy.
std::string forwarded_client(const std::string& header, const std::string& peer);

}  // namespace scores
