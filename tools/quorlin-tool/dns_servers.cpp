// quorlin-tool dns-servers: shows the name servers the program would use, from
// QUORLIN_DNS and resolv.conf, without sending anything.
#include <cstdio>
#include <cstdlib>

#include "command.h"
#include "net/dnsfix.h"

namespace quorlin::tool {
namespace {

int run(const std::vector<std::string>& args) {
  std::string resolvConf = net::dnsfix::kResolvConf;
  if (args.size() == 2 && args[0] == "--resolv-conf") {
    resolvConf = args[1];
  } else if (!args.empty()) {
    std::fputs("usage: quorlin-tool dns-servers [--resolv-conf FILE]\n", stderr);
    return 2;
  }
  for (const auto& s : net::dnsfix::servers(std::getenv("QUORLIN_DNS"), resolvConf)) std::printf("%s\n", s.c_str());
  return 0;
}

const Command command("dns-servers",
                      "quorlin-tool dns-servers [--resolv-conf FILE]   print the name servers the sync would use, in\n"
                      "    order (QUORLIN_DNS, then resolv.conf; none when QUORLIN_DNS is \"system\"); sends nothing",
                      run);

}  // namespace
}  // namespace quorlin::tool
