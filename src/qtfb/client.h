// The client side of the qtfb display server's protocol (wire.h): one
// connection per process that announces the program's framebuffer, maps the
// shared memory the server names, sends update and refresh requests and, on
// a reader thread of its own, turns the server's messages into input events
// and the end-of-connection signal.
//
// Threads: the owner's thread makes every call and writes the framebuffer;
// the reader thread only receives, offers to Input and closes Terminated.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "base/error.h"
#include "qtfb/display.h"
#include "qtfb/input.h"
#include "qtfb/wire.h"

namespace quorlin::qtfb {

// The server's socket on the tablet.
inline constexpr const char* kSocketPath = "/tmp/qtfb.sock";
// Used when QTFB_KEY does not hold a valid key.
inline constexpr uint32_t kDefaultKey = 245209899;

// The framebuffer key in the environment variable QTFB_KEY: its value when
// it is non-empty, all decimal digits and at most 4294967295; otherwise none.
// The launcher sets it for the apps it starts.
std::optional<uint32_t> KeyInEnv();
// KeyInEnv, or kDefaultKey.
uint32_t KeyFromEnv();

class Client final : public Display {
 public:
  // Close() if not done yet.
  ~Client() override;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  std::span<uint8_t> Framebuffer() override { return Shm; }

  // Each sends one 24-byte request and returns the send's error unchanged
  // ("send: reason"); none of them retries. None blocks for long: a server
  // that stops reading makes a request wait at most kSendWait and then fail
  // with "send: Resource temporarily unavailable", and while such a request
  // is still unsent the next ones do not wait at all. Once the server reads
  // again, a full update goes ahead of the next request (unless it is one),
  // so that whatever was dropped shows after all.
  static constexpr std::chrono::milliseconds kSendWait{100};
  Status FullUpdate() override;
  Status PartialUpdate(int x, int y, int w, int h) override;
  Status SetRefreshMode(int32_t mode) override;
  Status RequestFullRefresh() override;
  bool Behind() const override { return dropped_; }
  Status CatchUp() override;

  // True once the server cut the framebuffer's file short under the
  // mapping: a write there would have killed the process with SIGBUS, and
  // went into plain memory instead, which nobody shows. The server is going
  // away or no longer shows this program.
  bool FramebufferLost() const;

  // Unmaps the framebuffer, closes the shared-memory file, then ends the
  // connection and closes the socket. Ending the connection stops the reader
  // thread, which closes Terminated on its way out as it would for any lost
  // connection; Close waits for that thread so the socket's descriptor is
  // never closed under it. Later sends fail. Idempotent.
  void Close();

  // The mapped framebuffer, as long as the server announced; empty after
  // Close.
  std::span<uint8_t> Shm;
  // Always 1620 × 2160 whatever the framebuffer type; the program sizes its
  // frames from the device profile instead.
  int Width = 1620;
  int Height = 2160;
  // Input events from the server, at most 64 waiting; more are dropped.
  InputQueue Input;
  // Closed once when the server ends the connection or it is lost.
  Signal Terminated;

 private:
  friend Result<std::unique_ptr<Client>> Connect(uint32_t, int, const std::string&);
  Client() = default;

  Status send(const Request& message);
  Status sendNow(const Request& message);
  void readLoop();

  int fd_ = -1;
  int shmFD_ = -1;
  bool dropped_ = false;  // a request was given up on; the server has not read since
  std::thread reader_;
};

// Connects to the server at socketPath, sends the initialise request with
// key and fbType (3 for the Paper Pro, 6 for the Move), maps the framebuffer
// named in the reply and starts the reader thread. Errors, with nothing left
// open: "socket: ...", "connect PATH: ...", "send init: ...",
// "recv init response (n=N): ..." (a reply shorter than 32 bytes counts as a
// failure), "open /dev/shm/qtfb_N: ...", "mmap: ..." (also when the file is
// shorter than the announced size, which would fault on first touch).
Result<std::unique_ptr<Client>> Connect(uint32_t key, int fbType,
                                        const std::string& socketPath = kSocketPath);

}  // namespace quorlin::qtfb
