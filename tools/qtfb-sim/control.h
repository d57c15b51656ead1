// The control interface of a running `qtfb-sim serve`: a Unix stream socket
// that takes one command line per connection and answers once. The answer
// is a header line "ok N" or "err N" followed by N bytes: the command's
// output (text, or the PNG of a shot) or the error's message. Plain enough
// for `socat` as well as for `qtfb-sim ctl`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "state.h"

namespace quorlin::qtfbsim {

struct Reply {
  bool Ok = true;
  std::string Body;  // output, or the error message
  bool Quit = false; // the server is to stop once the reply is sent
};

// Runs one command line (without its line break) against the state.
Reply Execute(State& state, std::string_view line);

// Answers the one command of a freshly accepted control connection, then
// closes it.
void ServeControlConnection(State& state, int fd, bool* quit);

// `qtfb-sim ctl PATH COMMAND ...`: sends the command to the server at path
// and prints its output (shot: writes the file). The exit status: 0 on
// success, 1 on an error answer, a time-out or no server, 2 on bad usage.
int Ctl(const std::vector<std::string>& args);

}  // namespace quorlin::qtfbsim
