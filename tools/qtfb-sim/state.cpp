/*
 * Holds the simulated display's state behind one mutex. The display thread records connections,
 * update requests and refresh settings, while other threads inject input, wait for redraws, take
 * screenshots and read counters. Updated copies the requested rectangle of the client's
 * framebuffer into shot_ and wakes the condition variable that WaitUpdate and WaitQuiet sleep on;
 * Stop wakes them for good. The update count is the sum of full and partial updates and only
 * grows, so a count from Inject or Updates can be handed to a wait to catch later updates. Input
 * and terminate messages are written to the client socket while the lock is held.
 */
#include "state.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/json_writer.h"

namespace quorlin::qtfbsim {

std::optional<Size> SizeOfType(int fbType) {
  switch (fbType) {
    case 0:  // the Paper Pure and the reMarkable 1 and 2
      return Size{1404, 1872};
    case 3:
      return Size{1620, 2160};
    case 6:
      return Size{954, 1696};
    default:
      return std::nullopt;
  }
}

// Counters for updates, inputs and refreshes, and the last partial rectangle, are not reset, so
// they run on across clients; clients_ counts every handshake so far, while the refresh mode is
// forgotten.
void State::Connected(int fd, uint32_t key, int fbType, Size size, int64_t fbBytes,
                      const std::string& shmPath) {
  std::lock_guard lock(mu_);
  clientFd_ = fd;
  ++clients_;
  key_ = key;
  fbType_ = fbType;
  fbBytes_ = fbBytes;
  shmPath_ = shmPath;
  refreshMode_.reset();
  shot_.Width = size.Width;
  shot_.Height = size.Height;
  // What the panel shows before the first update. Not a copy of the
  // framebuffer: the client may already be drawing into it.
  shot_.Pixels.assign(static_cast<size_t>(size.Width) * size.Height * 2, 0xFF);
}

// The shot, the size and the counters stay, so TakeShot keeps answering with the last picture
// after the client leaves; only the socket and the shm path are dropped.
void State::Disconnected() {
  std::lock_guard lock(mu_);
  clientFd_ = -1;
  shmPath_.clear();
}

// Any Kind other than kRegion counts as a full update and copies the whole screen.
void State::Updated(const qtfb::ParsedRequest& r, std::span<const uint8_t> fb) {
  std::lock_guard lock(mu_);
  const int64_t w = shot_.Width, h = shot_.Height;
  int64_t x0 = 0, y0 = 0, x1 = w, y1 = h;
  if (r.Kind == qtfb::kRegion) {
    ++partialUpdates_;
    // The raw request, before clamping, is what StatsJson reports as last_partial.
    lastPartial_ = Rect{r.X, r.Y, r.W, r.H};
    // Clamping keeps x0<=x1<=w and y0<=y1<=h, with the sums taken in 64 bits: on a 1404-wide
    // screen X=1400, W=10 gives x0=1400, x1=1404, and a negative W gives x1=x0, an empty span.
    x0 = std::clamp<int64_t>(r.X, 0, w);
    y0 = std::clamp<int64_t>(r.Y, 0, h);
    x1 = std::clamp<int64_t>(int64_t{r.X} + r.W, x0, w);
    y1 = std::clamp<int64_t>(int64_t{r.Y} + r.H, y0, h);
  } else {
    ++fullUpdates_;
  }
  // Copy what the framebuffer holds of the rectangle; a framebuffer smaller
  // than the screen (--fb-bytes) leaves the rest as it was.
  for (int64_t y = y0; y < y1; ++y) {
    // The shot and fb share one layout, row-major with 2 bytes a pixel and the screen width as
    // stride, so one offset serves both: row 1 from x0=10 on a 1404-wide screen starts at
    // (1404+10)*2=2828.
    size_t from = static_cast<size_t>((y * w + x0) * 2);
    size_t to = static_cast<size_t>((y * w + x1) * 2);
    // Row offsets only grow, so once a row starts past fb's end every later row does too.
    if (from >= fb.size()) break;
    to = std::min(to, fb.size());
    std::memcpy(shot_.Pixels.data() + from, fb.data() + from, to - from);
  }
  // This time is what WaitQuiet reports as the burst's Last.
  lastUpdateAt_ = std::chrono::steady_clock::now();
  cv_.notify_all();
}

void State::FullRefreshRequested() {
  std::lock_guard lock(mu_);
  ++fullRefreshes_;
}

void State::RefreshModeSet(int32_t mode) {
  std::lock_guard lock(mu_);
  refreshMode_ = mode;
}

void State::SetHttpAddress(std::string address) {
  std::lock_guard lock(mu_);
  http_ = std::move(address);
}

// Updated needs the same lock, so no update can be counted between reading before and the first
// send.
Result<int64_t> State::Inject(std::span<const qtfb::InputEvent> events) {
  std::lock_guard lock(mu_);
  if (clientFd_ < 0) return Fail("no client is connected");
  int64_t before = fullUpdates_ + partialUpdates_;
  for (const qtfb::InputEvent& e : events) {
    qtfb::ServerMessage m = qtfb::InputMessage(e);
    // Never block while holding the lock: a client that stopped reading
    // fills its socket buffer and gets an error instead.
    if (::send(clientFd_, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
      // Events sent before the failing one stay sent and are counted in inputs_.
      return Fail(Error::Sys("send input", errno));
    }
    ++inputs_;
  }
  return before;
}

Status State::Terminate() {
  std::lock_guard lock(mu_);
  if (clientFd_ < 0) return Fail("no client is connected");
  qtfb::ServerMessage m = qtfb::TerminateMessage();
  if (::send(clientFd_, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
    return Fail(Error::Sys("send terminate", errno));
  }
  return {};
}

std::optional<int64_t> State::WaitUpdate(int64_t after, int timeoutMs) {
  std::unique_lock lock(mu_);
  // A negative after takes the count now, so only updates after the call satisfy the wait.
  if (after < 0) after = fullUpdates_ + partialUpdates_;
  bool ok = cv_.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), [&] {
    return stopping_ || fullUpdates_ + partialUpdates_ > after;
  });
  // The predicate also turns true on stopping_, so the count is checked again: a stop with no new
  // update gives nullopt.
  if (!ok || fullUpdates_ + partialUpdates_ <= after) return std::nullopt;
  return fullUpdates_ + partialUpdates_;
}

// With quietMs=100, updates 40 and 90 ms after the first each restart the quiet wait, and a gap of
// 100 ms ends the burst; the loop never waits past the deadline.
std::optional<State::Burst> State::WaitQuiet(int64_t after, int quietMs, int timeoutMs) {
  std::unique_lock lock(mu_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  auto seen = [&] { return fullUpdates_ + partialUpdates_; };
  if (!cv_.wait_until(lock, deadline, [&] { return stopping_ || seen() > after; }) || seen() <= after) {
    return std::nullopt;
  }
  // The burst ends at the first pause of quietMs; a client that never pauses
  // is cut off at the deadline.
  for (;;) {
    const int64_t n = seen();
    const auto until =
        std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(quietMs, 0)));
    // A timed-out wait means quietMs passed with no update or the deadline came; a stop also ends
    // the burst, which is still returned rather than nullopt.
    if (!cv_.wait_until(lock, until, [&] { return stopping_ || seen() > n; }) || stopping_) break;
  }
  return Burst{seen(), seen() - after, lastUpdateAt_};
}

int64_t State::Updates() const {
  std::lock_guard lock(mu_);
  return fullUpdates_ + partialUpdates_;
}

// Tested on clients_, not on clientFd_, so the last shot stays available after a disconnect.
std::optional<Shot> State::TakeShot() const {
  std::lock_guard lock(mu_);
  if (clients_ == 0) return std::nullopt;
  return shot_;
}

std::string State::StatsJson() const {
  std::lock_guard lock(mu_);
  json::Writer w(false);
  w.BeginObject();
  w.Key("connected");
  // connected reflects the current socket, while clients counts every handshake so far.
  w.Bool(clientFd_ >= 0);
  w.Key("clients");
  w.Int(clients_);
  w.Key("key");
  w.Int(key_);
  w.Key("fb_type");
  w.Int(fbType_);
  w.Key("fb_bytes");
  w.Int(fbBytes_);
  w.Key("width");
  w.Int(shot_.Width);
  w.Key("height");
  w.Int(shot_.Height);
  w.Key("shm");
  w.String(shmPath_);
  w.Key("updates");
  w.Int(fullUpdates_ + partialUpdates_);
  w.Key("full_updates");
  w.Int(fullUpdates_);
  w.Key("partial_updates");
  w.Int(partialUpdates_);
  w.Key("full_refreshes");
  w.Int(fullRefreshes_);
  w.Key("last_partial");
  if (lastPartial_) {
    w.BeginObject();
    w.Key("x");
    w.Int(lastPartial_->X);
    w.Key("y");
    w.Int(lastPartial_->Y);
    w.Key("w");
    w.Int(lastPartial_->W);
    w.Key("h");
    w.Int(lastPartial_->H);
    w.EndObject();
  } else {
    w.Null();
  }
  w.Key("refresh_mode");
  if (refreshMode_) {
    w.Int(*refreshMode_);
  } else {
    w.Null();
  }
  w.Key("inputs");
  w.Int(inputs_);
  w.Key("http");
  w.String(http_);
  w.EndObject();
  // If the writer reports an error, an empty object is returned.
  return w.Finish().value_or("{}");
}

// stopping_ is never cleared, so every later wait returns without sleeping.
void State::Stop() {
  std::lock_guard lock(mu_);
  stopping_ = true;
  cv_.notify_all();
}

}  // namespace quorlin::qtfbsim
