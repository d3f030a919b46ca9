// A network namespace of the test's own, joined to this one by a veth pair of its own: a
// process started in it (`prefix()`) reaches this namespace at `host_address()` only, and
// `cut(port)` drops its traffic to that port with nft inside it, as a network that fails
// silently would. Made with `ip netns` and `nft` (root); removed, veth and rules with it, when
// it goes out of scope.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace scores_test {

// The system cannot make the namespace (not root, no `ip` or `nft`, namespaces forbidden).
struct NoNamespaces : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class NetworkCut {
 public:
  NetworkCut();
  ~NetworkCut();
  NetworkCut(const NetworkCut&) = delete;
  NetworkCut& operator=(const NetworkCut&) = delete;

  const std::string& host_address() const { return host_; }
  const std::string& inside_address() const { return inside_; }
  // What runs a program inside: ip netns exec NAME.
  std::vector<std::string> prefix() const;
  void cut(int port);
  void mend();

 private:
  std::string name_, host_, inside_;
};

}  // namespace scores_test
