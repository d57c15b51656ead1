#include "qtfb/input.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quorlin::qtfb {
namespace {

int newEventFd(unsigned flags) {
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | flags);
  // Without an eventfd the process has run out of descriptors at start-up;
  // nothing sensible can follow.
  if (fd < 0) std::abort();
  return fd;
}

bool waitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int n = poll(&p, 1, timeoutMs);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

// In semaphore mode every read takes one from the counter, so keeping it
// equal to the number of queued events makes the descriptor readable exactly
// while the queue is not empty.
InputQueue::InputQueue() : fd_(newEventFd(EFD_SEMAPHORE)) {}

InputQueue::~InputQueue() { close(fd_); }

bool InputQueue::Offer(const InputEvent& e) {
  std::lock_guard lock(mu_);
  if ((e.Type == kTouchMove || e.Type == kPenMove) && count_ > 0) {
    InputEvent& back = ring_[(head_ + count_ - 1) % kCapacity];
    if (back.Type == e.Type && back.DevID == e.DevID) {
      back = e;
      return true;
    }
  }
  if (count_ == kCapacity) return false;
  ring_[(head_ + count_) % kCapacity] = e;
  ++count_;
  uint64_t one = 1;
  (void)!write(fd_, &one, sizeof one);
  return true;
}

bool InputQueue::TryTake(InputEvent* out) {
  std::lock_guard lock(mu_);
  if (count_ == 0) return false;
  *out = ring_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  uint64_t v;
  (void)!read(fd_, &v, sizeof v);
  return true;
}

bool InputQueue::Take(InputEvent* out, int timeoutMs) {
  // One consumer: once the descriptor is readable the event stays there.
  if (TryTake(out)) return true;
  return waitReadable(fd_, timeoutMs) && TryTake(out);
}

size_t InputQueue::Size() const {
  std::lock_guard lock(mu_);
  return count_;
}

Signal::Signal() : fd_(newEventFd(0)) {}

Signal::~Signal() { close(fd_); }

bool Signal::Close() {
  std::lock_guard lock(mu_);
  if (closed_) return false;
  closed_ = true;
  uint64_t one = 1;
  (void)!write(fd_, &one, sizeof one);
  return true;
}

bool Signal::Closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

bool Signal::Wait(int timeoutMs) const { return Closed() || waitReadable(fd_, timeoutMs); }

}  // namespace quorlin::qtfb
