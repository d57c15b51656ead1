// `qtfb-sim serve`: the display server's side of the qtfb protocol on the
// fixed socket path, with an optional control socket and browser view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorlin::qtfbsim {

struct ServeOptions {
  std::string Control;               // control socket path; empty: none
  std::optional<std::string> Http;   // "127.0.0.1:PORT" (PORT 0: any free port)
  std::optional<int64_t> FbBytes;    // announce a framebuffer of this size
  // How long the client's messages go unread after a refresh-mode or a
  // full-refresh message, as the tablet's own server sleeps after them.
  int PauseMs = 1000;
};

// Runs until SIGTERM, SIGINT or the control command quit; removes its
// sockets and shared memory on the way out. The process exit status: 0
// after a clean stop, 1 when it cannot start.
int Serve(const ServeOptions& options);

}  // namespace quorlin::qtfbsim
