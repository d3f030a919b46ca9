/*
 * Builds a private network namespace by running `ip`, and switches a packet drop on and off in it
 * with `nft`. The constructor does the whole setup or throws NoNamespaces, so a live object has a
 * working link. The name it picks is shared by prefix(), cut(), mend() and the destructor, which
 * deletes the namespace.
 */
#include "network_cut.h"

#include <unistd.h>

#include <filesystem>

#include "support/tool_run.h"

namespace scores_test {
namespace {

const char* const kIp = "/usr/sbin/ip";
const char* const kNft = "/usr/sbin/nft";

tool_run::Output ip(const std::vector<std::string>& args) { return tool_run::run(kIp, args); }

}  // namespace

NetworkCut::NetworkCut() {
  if (geteuid() != 0) throw NoNamespaces("network namespaces need root here");
  if (!std::filesystem::exists(kIp) || !std::filesystem::exists(kNft)) {
    throw NoNamespaces("no ip or nft (scripts/setup.sh --test installs iproute2 and nftables)");
  }
  // Names and a /30 of 10.213.0.0/16 of this process's own, so that tests at once do not meet.
  const auto id = static_cast<unsigned>(getpid()) % 16000;
  name_ = "pemi2-cut-" + std::to_string(getpid());
  const auto net = "10.213." + std::to_string(id / 64) + ".";
  host_ = net + std::to_string((id % 64) * 4 + 1);
  inside_ = net + std::to_string((id % 64) * 4 + 2);
  const auto outer = "p2h" + std::to_string(id), inner = "p2n" + std::to_string(id);
  const auto made = ip({"netns", "add", name_});
  if (made.status != 0) throw NoNamespaces("ip netns add: " + made.err);
  const std::vector<std::vector<std::string>> steps = {
      {"link", "add", outer, "type", "veth", "peer", "name", inner, "netns", name_},
      {"addr", "add", host_ + "/30", "dev", outer},
      {"link", "set", outer, "up"},
      {"-n", name_, "addr", "add", inside_ + "/30", "dev", inner},
      {"-n", name_, "link", "set", inner, "up"},
      {"-n", name_, "link", "set", "lo", "up"},
  };
  for (const auto& step : steps) {
    const auto done = ip(step);
    if (done.status != 0) {
      // The destructor does not run for a constructor that throws, so the namespace is deleted
      // here.
      ip({"netns", "del", name_});
      throw NoNamespaces("ip " + step[0] + " " + step[1] + ": " + done.err);
    }
  }
}

NetworkCut::~NetworkCut() {
  // The veth's end inside goes with the namespace, and the end outside with it.
  ip({"netns", "del", name_});
}

std::vector<std::string> NetworkCut::prefix() const { return {kIp, "netns", "exec", name_}; }

void NetworkCut::cut(int port) {
  // Calls add up: a second cut() appends a rule to the same chain, so both ports are dropped.
  const auto done =
      ip({"netns", "exec", name_, kNft,
          "add table inet pemi2_cut; add chain inet pemi2_cut out { type filter hook output "
          "priority 0; policy accept; }; add rule inet pemi2_cut out tcp dport " +
              std::to_string(port) + " drop"});
  if (done.status != 0) throw std::runtime_error("nft: " + done.err);
}

void NetworkCut::mend() {
  // Deleting the table lifts every cut at once. nft fails when there is no table, so mend()
  // without an earlier cut() throws.
  const auto done = ip({"netns", "exec", name_, kNft, "delete table inet pemi2_cut"});
  if (done.status != 0) throw std::runtime_error("nft: " + done.err);
}

}  // namespace scores_test
