// What qtfb-sim knows about its display, shared between the thread that
// speaks the display protocol and the threads that answer control commands
// and the browser page. Every member function is safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "qtfb/input.h"
#include "qtfb/wire.h"

namespace quorlin::qtfbsim {

// Screen size implied by a framebuffer type; nullopt for types we do not
// serve.
struct Size {
  int Width;
  int Height;
};
std::optional<Size> SizeOfType(int fbType);

// The framebuffer as of the last update message, RGB565 low byte first.
struct Shot {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;
};

class State {
 public:
  // --- called by the display thread ---
  // A client finished the handshake; fd is where its input goes.
  // Its framebuffer starts white, as the server fills it.
  void Connected(int fd, uint32_t key, int fbType, Size size, int64_t fbBytes,
                 const std::string& shmPath);
  // Called before the display thread closes the client's socket.
  void Disconnected();
  // An update request: the named part of fb becomes visible.
  void Updated(const qtfb::ParsedRequest& r, std::span<const uint8_t> fb);
  void FullRefreshRequested();
  void RefreshModeSet(int32_t mode);
  void SetHttpAddress(std::string address);

  // --- any thread ---
  // Sends the events to the client, in order. Gives the number of update
  // messages seen before the first was sent, so a caller can wait for the
  // update its events cause. Error when no client is connected or the send
  // fails.
  Result<int64_t> Inject(std::span<const qtfb::InputEvent> events);
  // Sends the end-of-connection message to the client.
  Status Terminate();
  // Waits until more than `after` update messages have been seen (after < 0:
  // more than when the call began), for at most timeoutMs. The count, or
  // nullopt on time-out or when the server stops.
  std::optional<int64_t> WaitUpdate(int64_t after, int timeoutMs);
  int64_t Updates() const;
  // The update messages of one redraw: the count after them, how many there
  // were and when the last arrived.
  struct Burst {
    int64_t Updates;
    int64_t Count;
    std::chrono::steady_clock::time_point Last;
  };
  // Waits (for at most timeoutMs) until more than `after` update messages
  // have been seen, then until quietMs pass without another. nullopt on
  // time-out or when the server stops.
  std::optional<Burst> WaitQuiet(int64_t after, int quietMs, int timeoutMs);
  // nullopt before any client connected.
  std::optional<Shot> TakeShot() const;
  // One JSON object.
  std::string StatsJson() const;
  // Wakes every waiter for good.
  void Stop();

 private:
  struct Rect {
    int32_t X, Y, W, H;
  };

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  int clientFd_ = -1;
  int64_t clients_ = 0;
  uint32_t key_ = 0;
  int fbType_ = 0;
  int64_t fbBytes_ = 0;
  std::string shmPath_;
  int64_t fullUpdates_ = 0;
  int64_t partialUpdates_ = 0;
  int64_t fullRefreshes_ = 0;
  int64_t inputs_ = 0;
  std::optional<Rect> lastPartial_;
  std::chrono::steady_clock::time_point lastUpdateAt_{};
  std::optional<int32_t> refreshMode_;
  std::string http_;
  Shot shot_;
};

}  // namespace quorlin::qtfbsim
