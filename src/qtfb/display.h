// The part of the display server the frame presenter needs: a framebuffer
// to write RGB565 pixels into and the requests that show them. The real
// Client implements it; tests put a recording fake in its place.
#pragma once

#include <cstdint>
#include <span>

#include "base/error.h"

namespace quorlin::qtfb {

class Display {
 public:
  virtual ~Display() = default;

  // The shared framebuffer: rows of 2-byte pixels from its first byte. Empty
  // once the display is closed.
  virtual std::span<uint8_t> Framebuffer() = 0;
  // Asks for the whole framebuffer to be shown. The error of the send, if any.
  virtual Status FullUpdate() = 0;
  // Asks for the rectangle at (x, y) of w × h pixels to be shown.
  virtual Status PartialUpdate(int x, int y, int w, int h) = 0;
  // Asks for a full refresh of the e-ink panel (clears ghosting).
  virtual Status RequestFullRefresh() = 0;
  // Sets the server's refresh mode for later updates.
  virtual Status SetRefreshMode(int32_t mode) = 0;
  // True while a request was given up on (a server that did not read) and
  // nothing has been sent since: what the panel shows may be stale.
  virtual bool Behind() const { return false; }
  // When Behind: sends a full update so the panel shows the framebuffer as
  // it is. Nothing otherwise.
  virtual Status CatchUp() { return {}; }
};

}  // namespace quorlin::qtfb
