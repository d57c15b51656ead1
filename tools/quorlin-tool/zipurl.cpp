// quorlin-tool zipurl: shows the direct-download link the sync would fetch.
#include <cstdio>

#include "command.h"
#include "net/fetch.h"

namespace quorlin::tool {
namespace {

int run(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fputs("usage: quorlin-tool zipurl LINK\n", stderr);
    return 2;
  }
  auto url = net::ZipURL(args[0]);
  if (!url) {
    std::fprintf(stderr, "%s\n", url.error().Text().c_str());
    return 1;
  }
  std::printf("%s\n", url->c_str());
  return 0;
}

const Command command("zipurl", "quorlin-tool zipurl LINK    print the direct-download link of a shared link", run);

}  // namespace
}  // namespace quorlin::tool
