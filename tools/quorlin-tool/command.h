// quorlin-tool's subcommands register themselves here: each lives in a file
// of its own that defines one static Command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorlin::tool {

struct Command {
  // name: the first argument; usage: one or more lines "quorlin-tool NAME ..."
  // with what it does; run: gets the arguments after the name and returns the
  // exit status.
  Command(std::string_view name, std::string_view usage, int (*run)(const std::vector<std::string>& args));
};

// A command's answer to arguments it cannot take: "quorlin-tool NAME: why"
// and its usage on standard error. Returns 2, the exit status for it.
int UsageError(std::string_view name, std::string_view why, std::string_view usage);

}  // namespace quorlin::tool
