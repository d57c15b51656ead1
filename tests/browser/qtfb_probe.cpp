// A minimal display client for the browser test: connects to the display
// server, draws a grid, and reports every input event on standard output as
// "TYPE X Y". It answers a release (17) with a dot at the point and a partial
// update, so the test can watch the page redraw. Prints "ready" once its
// first frame is sent; ends when the server ends the connection.
#include <poll.h>

#include <cstdio>
#include <cstdlib>

#include "qtfb/client.h"

namespace {

void dot(quorlin::qtfb::Client& c, int width, int height, int cx, int cy) {
  for (int y = cy - 4; y <= cy + 4; ++y) {
    for (int x = cx - 4; x <= cx + 4; ++x) {
      if (x < 0 || y < 0 || x >= width || y >= height) continue;
      size_t o = (static_cast<size_t>(y) * width + x) * 2;
      c.Shm[o] = 0;
      c.Shm[o + 1] = 0;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int type = argc > 1 ? std::atoi(argv[1]) : 3;
  const int width = type == 6 ? 954 : 1620;
  const int height = type == 6 ? 1696 : 2160;
  auto client = quorlin::qtfb::Connect(quorlin::qtfb::KeyFromEnv(), type);
  if (!client) {
    std::fprintf(stderr, "qtfb: %s\n", client.error().Text().c_str());
    return 1;
  }
  quorlin::qtfb::Client& c = **client;
  if (c.Shm.size() < static_cast<size_t>(width) * height * 2) {
    std::fprintf(stderr, "qtfb: framebuffer too small\n");
    return 1;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint16_t v = (x % 100 == 0 || y % 100 == 0) ? 0x8410 : 0xFFFF;  // grey grid on white
      size_t o = (static_cast<size_t>(y) * width + x) * 2;
      c.Shm[o] = static_cast<uint8_t>(v);
      c.Shm[o + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  (void)c.FullUpdate();
  std::printf("ready\n");
  std::fflush(stdout);

  for (;;) {
    pollfd fds[2] = {{c.Input.Fd(), POLLIN, 0}, {c.Terminated.Fd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    quorlin::qtfb::InputEvent e;
    while (c.Input.TryTake(&e)) {
      std::printf("%d %d %d\n", e.Type, e.X, e.Y);
      std::fflush(stdout);
      if (e.Type == 17) {
        dot(c, width, height, e.X, e.Y);
        int top = e.Y - 4 < 0 ? 0 : e.Y - 4;
        (void)c.PartialUpdate(0, top, width, 9);
      }
    }
    if (c.Terminated.Closed() && c.Input.Size() == 0) break;
  }
  c.Close();
  return 0;
}
