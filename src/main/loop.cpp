#include "main/loop.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

namespace quorlin::program {
namespace {

// SIGHUP (the terminal or session gone) and SIGQUIT ask for the end as
// much as SIGTERM does, and get the same clean one; left to their default
// they would end the program like kill -9, in the middle of a write.
sigset_t terminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  return set;
}

// Signals that must never end the program: SIGPIPE (a peer gone while we
// write to it is an error value, not the end) and the two user signals,
// which nothing here uses.
void ignoreStraySignals() {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig : {SIGPIPE, SIGUSR1, SIGUSR2}) ::sigaction(sig, &ignore, nullptr);
}

// Never destroyed: the process may end while the main thread holds it.
std::mutex& writes() {
  static auto* m = new std::mutex;
  return *m;
}
// Set by the watch when a termination signal has come.
std::atomic<bool> ending{false};

// A descriptor closed when it goes out of scope.
struct FD {
  int fd = -1;
  ~FD() {
    if (fd >= 0) ::close(fd);
  }
};

Result<int> periodicTimer(std::chrono::milliseconds period) {
  period = std::min(period, kLongestPeriod);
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

std::chrono::milliseconds SyncPeriod(int64_t refreshMinutes) {
  // Clamped as minutes: converting a huge count first would overflow.
  constexpr int64_t longest = std::chrono::duration_cast<std::chrono::minutes>(kLongestPeriod).count();
  return std::chrono::minutes(std::clamp<int64_t>(refreshMinutes, 5, longest));
}

void WatchTermination() {
  static std::once_flag once;
  std::call_once(once, [] {
    ignoreStraySignals();
    sigset_t set = terminationSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
      int sig = 0;
      while (::sigwait(&set, &sig) != 0) {
      }
      ending = true;
      // Kept until the end: a write that has not started by now never will.
      writes().lock();
      ::_exit(0);
    }).detach();
  });
}

std::unique_lock<std::mutex> HoldWrites() {
  std::unique_lock<std::mutex> hold(writes());
  if (ending) {
    // The watch is about to end the process; the mutex is not fair, so make
    // room for it rather than start a write it would have to wait for.
    hold.unlock();
    for (;;) ::pause();
  }
  return hold;
}

Status RunLoop(const LoopSources& sources, const LoopPeriods& periods, const LoopHandlers& handlers) {
  auto fullRefresh = periodicTimer(periods.fullRefresh);
  if (!fullRefresh) return Fail(fullRefresh.error());
  FD refreshTimer{*fullRefresh};
  auto sync = periodicTimer(periods.sync);
  if (!sync) return Fail(sync.error());
  FD syncTimer{*sync};

  enum { kTerminated, kRefresh, kSync, kResult, kInput, kCount };
  pollfd fds[kCount] = {
      {sources.terminatedFD, POLLIN, 0}, {refreshTimer.fd, POLLIN, 0}, {syncTimer.fd, POLLIN, 0},
      {sources.sync ? sources.sync->FD() : -1, POLLIN, 0}, {sources.inputFD, POLLIN, 0},
  };
  using Steady = std::chrono::steady_clock;
  // When the user's pause will have lasted long enough; none once settled.
  std::optional<Steady::time_point> settleAt = Steady::now() + periods.quiet;
  for (;;) {
    int timeout = -1;
    if (settleAt && handlers.settled) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*settleAt - Steady::now()).count();
      timeout = static_cast<int>(std::clamp<int64_t>(left, 0, 60'000));
    }
    int ready = ::poll(fds, kCount, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::Sys("poll", errno));
    }
    if (ready == 0) {
      if (settleAt && Steady::now() >= *settleAt) settleAt = handlers.settled();
      continue;
    }
    if (fds[kTerminated].revents) return {};
    if (fds[kRefresh].revents && consumeTick(refreshTimer.fd)) handlers.fullRefresh();
    if (fds[kSync].revents && consumeTick(syncTimer.fd)) handlers.syncTick();
    if (fds[kResult].revents) {
      if (auto r = sources.sync->Take()) handlers.syncDone(std::move(*r));
    }
    if (fds[kInput].revents) {
      // Take what is waiting now; the descriptor stays readable while more wait.
      if (auto e = sources.nextInput()) {
        if (handlers.input(*e)) return {};
      }
    }
    settleAt = Steady::now() + periods.quiet;
  }
}

}  // namespace quorlin::program
