/*
 * Reads address text with inet_pton and writes it back with inet_ntop, so that two spellings of
 * one address end as the same string.
 */
#include "client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace scores {
namespace {

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool is_ip_address(const std::string& text) {
  in6_addr v6{};
  in_addr v4{};
  return inet_pton(AF_INET, text.c_str(), &v4) == 1 || inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

std::string normal_ip_address(const std::string& text) {
  // Text that is neither kind of address leaves this empty, and "" is returned.
  char out[INET6_ADDRSTRLEN] = "";
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    inet_ntop(AF_INET, &v4, out, sizeof out);
  } else if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    inet_ntop(AF_INET6, &v6, out, sizeof out);
  }
  return out;
}

std::string forwarded_client(const std::string& header, const std::string& peer) {
  const auto comma = header.rfind(',');
  // From "x, ::1" this takes "::1". An empty header leaves "", which is no address, so `peer` is
  // returned.
  const std::string last = trimmed(comma == std::string::npos ? header : header.substr(comma + 1));
  return is_ip_address(last) ? normal_ip_address(last) : peer;
}

}  // namespace scores
