// Runs a command to its end, as a user runs it from a shell: with variables
// added to the test's environment, standard output and standard error kept
// apart, standard input empty.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace quorlin::testing {

struct Ran {
  int status = -1;  // the exit status; 128 + the signal when one ended it
  std::string out, err;
};

// argv[0] is a path; env adds to (or replaces in) the test's environment.
Ran RunCommand(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});

}  // namespace quorlin::testing
