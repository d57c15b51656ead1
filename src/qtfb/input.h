// What the display connection hands the event loop: input events on a
// bounded queue, and a signal that the server ended the connection. Both can
// be waited on with poll() beside the loop's other sources (timers, the sync
// result): each exposes a descriptor that is readable exactly while there is
// something to take.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace quorlin::qtfb {

// The server's event codes. Touch events carry the finger's number in DevID.
inline constexpr int32_t kTouchPress = 16;
inline constexpr int32_t kTouchRelease = 17;
inline constexpr int32_t kTouchMove = 18;
inline constexpr int32_t kPenPress = 32;
inline constexpr int32_t kPenRelease = 33;
inline constexpr int32_t kPenMove = 34;
inline constexpr int32_t kButtonPress = 48;    // X: 0 left, 1 home, 2 right
inline constexpr int32_t kButtonRelease = 49;

// One input event as the display server reports it.
struct InputEvent {
  int32_t Type = 0;   // the server's event code (above)
  int32_t DevID = 0;  // the server's input-device number; for touch, the finger
  int32_t X = 0;      // screen pixels
  int32_t Y = 0;
  int32_t D = 0;      // the server's extra value (carried, not used)

  bool operator==(const InputEvent&) const = default;
};

// A queue of at most kCapacity events for one producer and one consumer that
// never makes the producer wait: an offer to a full queue is dropped.
class InputQueue {
 public:
  static constexpr size_t kCapacity = 64;

  InputQueue();
  ~InputQueue();
  InputQueue(const InputQueue&) = delete;
  InputQueue& operator=(const InputQueue&) = delete;

  // Adds e at the back. False (and e dropped) when kCapacity events wait.
  // A move that follows a move of the same contact replaces it instead: only
  // where a contact is now matters, and a long drag must not fill the queue
  // and push out the release that ends it.
  bool Offer(const InputEvent& e);
  // Takes the front event into *out. False when the queue is empty.
  bool TryTake(InputEvent* out);
  // Waits up to timeoutMs (negative: for ever) for an event and takes it.
  // False on time-out.
  bool Take(InputEvent* out, int timeoutMs);
  // Readable (POLLIN) while at least one event waits; never read it directly.
  int Fd() const { return fd_; }
  size_t Size() const;

 private:
  mutable std::mutex mu_;
  std::array<InputEvent, kCapacity> ring_;
  size_t head_ = 0;
  size_t count_ = 0;
  int fd_;  // an eventfd whose counter always equals count_
};

// A one-way signal that is closed at most once and then stays closed.
class Signal {
 public:
  Signal();
  ~Signal();
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  // Closes the signal. True for the call that closed it, false afterwards.
  bool Close();
  bool Closed() const;
  // Waits up to timeoutMs (negative: for ever). True when closed.
  bool Wait(int timeoutMs) const;
  // Readable (POLLIN) once closed; never read it directly.
  int Fd() const { return fd_; }

 private:
  mutable std::mutex mu_;
  bool closed_ = false;
  int fd_;
};

}  // namespace quorlin::qtfb
