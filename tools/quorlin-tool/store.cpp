// quorlin-tool store: a store file (entries.json or a backup) as this
// program writes it, or its entries as the CSV copy for spreadsheets.
#include <cstdio>

#include "backup/backup.h"
#include "command.h"
#include "store/store.h"

namespace quorlin::tool {
namespace {

bool writeAll(std::string_view data) {
  return std::fwrite(data.data(), 1, data.size(), stdout) == data.size() && std::fflush(stdout) == 0;
}

int run(const std::vector<std::string>& args) {
  if (args.size() != 2 || (args[0] != "fmt" && args[0] != "csv")) {
    std::fputs("usage: quorlin-tool store fmt|csv FILE\n", stderr);
    return 2;
  }
  auto s = store::LoadStore(args[1]);
  if (!s) {
    std::fprintf(stderr, "%s\n", s.error().Text().c_str());
    return 1;
  }
  std::string out;
  if (args[0] == "fmt") {
    auto text = s->Encode();
    if (!text) {
      std::fprintf(stderr, "%s\n", text.error().Text().c_str());
      return 1;
    }
    out = std::move(*text);
  } else {
    out = backup::FormatCSV(*s);
  }
  if (!writeAll(out)) {
    std::perror("quorlin-tool store: stdout");
    return 1;
  }
  return 0;
}

const Command command("store",
                      "quorlin-tool store fmt FILE   print the store file FILE exactly as the program saves it\n"
                      "quorlin-tool store csv FILE   print the entries of FILE as the CSV copy made with each backup",
                      run);

}  // namespace
}  // namespace quorlin::tool
