// quorlin-tool: inspection and export commands for the program's files.
#include <cstdio>
#include <map>

#include "command.h"

namespace quorlin::tool {
namespace {

struct Entry {
  std::string usage;
  int (*run)(const std::vector<std::string>&);
};

// A function-local static, so Command objects defined in other files can register during static
// initialization in whatever order those files run; std::less<> lets find take the string_view
// name without building a string.
std::map<std::string, Entry, std::less<>>& commands() {
  static std::map<std::string, Entry, std::less<>> all;
  return all;
}

// The map is sorted, so usages print in name order.
void usage(std::FILE* out) {
  std::fputs("usage:\n", out);
  for (const auto& [name, e] : commands()) std::fprintf(out, "%s\n", e.usage.c_str());
}

}  // namespace

Command::Command(std::string_view name, std::string_view usage, int (*run)(const std::vector<std::string>&)) {
  // emplace keeps the first registration when two commands share a name.
  commands().emplace(std::string(name), Entry{std::string(usage), run});
}

int UsageError(std::string_view name, std::string_view why, std::string_view usage) {
  std::fprintf(stderr, "quorlin-tool %.*s: %.*s\nusage: %.*s\n", static_cast<int>(name.size()), name.data(),
               static_cast<int>(why.size()), why.data(), static_cast<int>(usage.size()), usage.data());
  return 2;
}

}  // namespace quorlin::tool

int main(int argc, char** argv) {
  using namespace quorlin::tool;
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  std::string_view name = argv[1];
  if (name == "-h" || name == "--help" || name == "help") {
    usage(stdout);
    return 0;
  }
  auto it = commands().find(name);
  if (it == commands().end()) {
    std::fprintf(stderr, "quorlin-tool: unknown command %s\n", argv[1]);
    usage(stderr);
    return 2;
  }
  // Arguments after the command name go to its run, whose return becomes the exit status.
  return it->second.run(std::vector<std::string>(argv + 2, argv + argc));
}
