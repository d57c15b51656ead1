#include "main/loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace quorlin::program {
namespace {

sigset_t terminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

// A descriptor closed when it goes out of scope.
struct FD {
  int fd = -1;
  ~FD() {
    if (fd >= 0) ::close(fd);
  }
};

Result<int> periodicTimer(std::chrono::milliseconds period) {
  int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (fd < 0) return Fail(Error::Sys("timerfd", errno));
  itimerspec spec{};
  spec.it_interval.tv_sec = period.count() / 1000;
  spec.it_interval.tv_nsec = (period.count() % 1000) * 1000000;
  spec.it_value = spec.it_interval;
  if (::timerfd_settime(fd, 0, &spec, nullptr) != 0) {
    int err = errno;
    ::close(fd);
    return Fail(Error::Sys("timerfd", err));
  }
  return fd;
}

// Reads a timer's expiry count; several expiries are one tick.
bool consumeTick(int fd) {
  uint64_t n = 0;
  return ::read(fd, &n, sizeof n) == static_cast<ssize_t>(sizeof n) && n > 0;
}

}  // namespace

void BlockTerminationSignals() {
  sigset_t set = terminationSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

Status RunLoop(const LoopSources& sources, const LoopPeriods& periods, const LoopHandlers& handlers) {
  sigset_t set = terminationSignals();
  FD signals{::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK)};
  if (signals.fd < 0) return Fail(Error::Sys("signalfd", errno));
  auto fullRefresh = periodicTimer(periods.fullRefresh);
  if (!fullRefresh) return Fail(fullRefresh.error());
  FD refreshTimer{*fullRefresh};
  auto sync = periodicTimer(periods.sync);
  if (!sync) return Fail(sync.error());
  FD syncTimer{*sync};

  enum { kTerminated, kSignal, kRefresh, kSync, kResult, kInput, kCount };
  pollfd fds[kCount] = {
      {sources.terminatedFD, POLLIN, 0}, {signals.fd, POLLIN, 0},
      {refreshTimer.fd, POLLIN, 0},      {syncTimer.fd, POLLIN, 0},
      {sources.sync ? sources.sync->FD() : -1, POLLIN, 0}, {sources.inputFD, POLLIN, 0},
  };
  for (;;) {
    if (::poll(fds, kCount, -1) < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::Sys("poll", errno));
    }
    if (fds[kTerminated].revents) return {};
    if (fds[kSignal].revents) return {};
    if (fds[kRefresh].revents && consumeTick(refreshTimer.fd)) handlers.fullRefresh();
    if (fds[kSync].revents && consumeTick(syncTimer.fd)) handlers.syncTick();
    if (fds[kResult].revents) {
      if (auto r = sources.sync->Take()) handlers.syncDone(std::move(*r));
    }
    if (fds[kInput].revents) {
      // Take what is waiting now; the descriptor stays readable while more wait.
      if (auto tap = sources.nextInput()) {
        if (handlers.input(*tap)) return {};
      }
    }
  }
}

}  // namespace quorlin::program
