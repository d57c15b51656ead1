// The browser view of `qtfb-sim serve --http`: a page that shows the
// framebuffer at a size that fits the window, redraws after every update
// message and turns clicks into taps at the framebuffer coordinates.
//
//   GET  /              the page
//   GET  /screen.png    the framebuffer as of the last update
//   GET  /wait?after=N  the stats object once more than N update messages
//                       were seen (or after 20 s); N < 0 answers at once
//   GET  /stats         the same object as `ctl stats`
//   POST /tap?x=X&y=Y   touch press and release at X, Y; needs the header
//                       "X-Qtfb-Sim: 1", which other sites' pages cannot send
//                       without a preflight we never grant
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "state.h"

namespace quorlin::qtfbsim {

class HttpView {
 public:
  explicit HttpView(State& state);
  ~HttpView();  // Stop()

  // Binds hostPort ("127.0.0.1:8080"; port 0 takes a free one) and serves on
  // threads of its own. Only loopback addresses are accepted. The address
  // bound, or an error.
  Result<std::string> Start(const std::string& hostPort);
  // Stops serving and waits for the threads.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorlin::qtfbsim
