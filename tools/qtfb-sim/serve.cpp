#include "serve.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <random>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <thread>
#include <vector>

#include "base/error.h"
#include "control.h"
#include "http_view.h"
#include "qtfb/client.h"
#include "qtfb/wire.h"
#include "state.h"

namespace quorlin::qtfbsim {
namespace {

void note(const std::string& message) { std::fprintf(stderr, "qtfb-sim: %s\n", message.c_str()); }

bool fillAddress(const std::string& path, sockaddr_un* a) {
  *a = {};
  a->sun_family = AF_UNIX;
  if (path.size() >= sizeof a->sun_path) return false;
  std::memcpy(a->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Clears a socket file left by a server that died, but never one that a
// live server still answers on.
Status clearStale(const std::string& path, int type) {
  struct stat st {};
  if (lstat(path.c_str(), &st) < 0) return {};
  if (!S_ISSOCK(st.st_mode)) return Fail(path + " exists and is not a socket");
  sockaddr_un a;
  if (!fillAddress(path, &a)) return Fail(Error::Sys(path, ENAMETOOLONG));
  int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(Error::Sys("socket", errno));
  bool live = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  if (live) return Fail(path + " is in use by another server");
  unlink(path.c_str());
  return {};
}

// A listening socket that appears at `path` only once it accepts
// connections (bound under a scratch name, then renamed), so a script that
// waits for the file to exist never meets a refused connection.
Result<int> listenAt(const std::string& path, int type) {
  if (auto s = clearStale(path, type); !s) return Fail(s.error());
  std::string scratch = fmt::format("{}.{}.tmp", path, getpid());
  sockaddr_un a;
  if (!fillAddress(scratch, &a)) return Fail(Error::Sys(path, ENAMETOOLONG));
  int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(Error::Sys("socket", errno));
  unlink(scratch.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 || listen(fd, 16) < 0 ||
      rename(scratch.c_str(), path.c_str()) < 0) {
    int err = errno;
    close(fd);
    unlink(scratch.c_str());
    return Fail(Error::Sys("listen " + path, err));
  }
  return fd;
}

// The one client of the display protocol.
struct Link {
  int fd = -1;
  bool initialised = false;
  int shmFd = -1;
  uint8_t* map = nullptr;
  size_t mapLen = 0;
  std::string shmPath;
  // Nothing more is read from the client before then (PauseMs).
  std::chrono::steady_clock::time_point pausedUntil{};

  std::span<const uint8_t> fb() const { return {map, mapLen}; }
};

// A control connection being answered on a thread of its own.
struct Worker {
  std::thread thread;
  std::atomic<bool> done{false};
};

class Server {
 public:
  explicit Server(const ServeOptions& options) : options_(options), http_(state_) {}
  int Run();

 private:
  Status start();
  void loop();
  void shutdown();
  void acceptClient();
  void readClient();
  void drainRefused(int fd);
  void initialise(const qtfb::ParsedRequest& r);
  void dropClient();
  void pause() {
    link_.pausedUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.PauseMs);
  }
  void acceptControl();
  void reapWorkers(bool all);

  ServeOptions options_;
  State state_;
  HttpView http_;
  int signalFd_ = -1;
  int wakeFd_ = -1;  // a control thread asks the loop to stop
  int listenFd_ = -1;
  int controlFd_ = -1;
  Link link_;
  std::vector<int> refused_;  // clients turned away, until they hang up
  std::list<Worker> workers_;
  std::mt19937 shmNames_{std::random_device{}()};
};

int Server::Run() {
  if (auto s = start(); !s) {
    note(s.error().Text());
    shutdown();
    return 1;
  }
  loop();
  shutdown();
  return 0;
}

Status Server::start() {
  // Signals arrive as readable data on signalFd_; every thread started below
  // inherits the mask, so none of them is interrupted.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (signalFd_ < 0 || wakeFd_ < 0) return Fail(Error::Sys("signalfd", errno));

  auto fd = listenAt(qtfb::kSocketPath, SOCK_SEQPACKET);
  if (!fd) return Fail(fd.error());
  listenFd_ = *fd;

  if (options_.Http) {
    auto address = http_.Start(*options_.Http);
    if (!address) return Fail(address.error());
    state_.SetHttpAddress(*address);
  }
  if (!options_.Control.empty()) {
    auto c = listenAt(options_.Control, SOCK_STREAM);
    if (!c) return Fail(c.error());
    controlFd_ = *c;
  }
  return {};
}

void Server::loop() {
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    fds.push_back({signalFd_, POLLIN, 0});
    fds.push_back({wakeFd_, POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    size_t control = 0, client = 0;
    if (controlFd_ >= 0) {
      control = fds.size();
      fds.push_back({controlFd_, POLLIN, 0});
    }
    int timeout = -1;
    bool paused = false;
    if (link_.fd >= 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(link_.pausedUntil -
                                                               std::chrono::steady_clock::now());
      paused = left.count() > 0;
      if (paused) timeout = static_cast<int>(left.count());
      // While paused only a hang-up is noticed (poll reports it unasked),
      // so a client that goes makes room for the next one at once.
      client = fds.size();
      fds.push_back({link_.fd, static_cast<short>(paused ? 0 : POLLIN), 0});
    }
    const size_t refused = fds.size();
    for (int fd : refused_) fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      note(Error::Sys("poll", errno).Text());
      return;
    }
    if (fds[0].revents || fds[1].revents) return;
    for (size_t i = refused; i < fds.size(); ++i) {
      if (fds[i].revents) drainRefused(fds[i].fd);
    }
    if (client && fds[client].revents) {
      if (!paused) {
        readClient();
      } else if (fds[client].revents & (POLLHUP | POLLERR)) {
        dropClient();
      }
    }
    if (fds[2].revents) acceptClient();
    if (control && fds[control].revents) acceptControl();
  }
}

void Server::acceptClient() {
  int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  if (link_.fd >= 0) {
    // Ending only our side lets the refused client send its initialise
    // message and then read a plain end of stream, never a reset; its
    // socket is closed once it goes (drainRefused).
    note("refusing a second client while one is connected");
    if (refused_.size() >= 16) {
      close(fd);
    } else {
      ::shutdown(fd, SHUT_WR);
      refused_.push_back(fd);
    }
    return;
  }
  link_.fd = fd;
}

void Server::drainRefused(int fd) {
  uint8_t buf[64];
  ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n > 0) return;
  close(fd);
  std::erase(refused_, fd);
}

void Server::readClient() {
  uint8_t buf[64];
  ssize_t n = recv(link_.fd, buf, sizeof buf, MSG_DONTWAIT);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    dropClient();
    return;
  }
  qtfb::ParsedRequest r = qtfb::ParseRequest(std::span(buf, static_cast<size_t>(n)));
  if (!link_.initialised) {
    // Nothing is honoured before the handshake.
    if (r.Type == qtfb::kInit) initialise(r);
    return;
  }
  switch (r.Type) {
    case qtfb::kUpdate:
      state_.Updated(r, link_.fb());
      break;
    case qtfb::kSetRefreshMode:
      state_.RefreshModeSet(r.Mode);
      pause();
      break;
    case qtfb::kFullRefresh:
      state_.FullRefreshRequested();
      pause();
      break;
    default:
      break;
  }
}

void Server::initialise(const qtfb::ParsedRequest& r) {
  auto size = SizeOfType(r.FbType);
  if (!size) {
    note(fmt::format("unsupported framebuffer type {}; serving 0 (1404x1872), 3 (1620x2160) and 6 (954x1696)",
                     r.FbType));
    dropClient();
    return;
  }
  const int64_t bytes = options_.FbBytes.value_or(int64_t{size->Width} * size->Height * 2);
  // A random number, as the tablet's server picks: the client must take the
  // name from the reply, never work it out.
  int number = 0;
  std::uniform_int_distribution<int> anyNumber(1, INT32_MAX);
  for (int tries = 0; tries < 1000 && link_.shmFd < 0; ++tries) {
    number = anyNumber(shmNames_);
    link_.shmPath = fmt::format("/dev/shm/qtfb_{}", number);
    link_.shmFd = open(link_.shmPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (link_.shmFd < 0 && errno != EEXIST) break;
  }
  if (link_.shmFd < 0) {
    note(Error::Sys("create shared memory " + link_.shmPath, errno).Text());
    link_.shmPath.clear();
    dropClient();
    return;
  }
  void* mem = MAP_FAILED;
  if (ftruncate(link_.shmFd, bytes) == 0) {
    mem = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, link_.shmFd, 0);
  }
  if (mem == MAP_FAILED) {
    note(Error::Sys("map shared memory " + link_.shmPath, errno).Text());
    dropClient();
    return;
  }
  link_.map = static_cast<uint8_t*>(mem);
  link_.mapLen = static_cast<size_t>(bytes);
  std::memset(link_.map, 0xFF, link_.mapLen);  // white, as the tablet's server starts

  // Known before the reply goes out, so a command that follows the client's
  // Connect always finds it connected.
  link_.initialised = true;
  state_.Connected(link_.fd, r.Key, r.FbType, *size, bytes, link_.shmPath);
  qtfb::ServerMessage reply = qtfb::InitReply(number, bytes);
  if (::send(link_.fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) dropClient();
}

void Server::dropClient() {
  if (link_.initialised) state_.Disconnected();
  if (link_.fd >= 0) close(link_.fd);
  if (link_.map != nullptr) munmap(link_.map, link_.mapLen);
  if (link_.shmFd >= 0) close(link_.shmFd);
  if (!link_.shmPath.empty()) unlink(link_.shmPath.c_str());
  link_ = Link{};
}

void Server::acceptControl() {
  reapWorkers(false);
  int fd = accept4(controlFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  Worker& w = workers_.emplace_back();
  w.thread = std::thread([this, fd, &w] {
    bool quit = false;
    ServeControlConnection(state_, fd, &quit);
    if (quit) {
      uint64_t one = 1;
      (void)!write(wakeFd_, &one, sizeof one);
    }
    w.done = true;
  });
}

void Server::reapWorkers(bool all) {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (all || it->done) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void Server::shutdown() {
  state_.Stop();  // wakes waiting wait-update commands and browser polls
  http_.Stop();
  if (controlFd_ >= 0) {
    close(controlFd_);
    unlink(options_.Control.c_str());
  }
  reapWorkers(true);
  dropClient();
  for (int fd : refused_) close(fd);
  refused_.clear();
  if (listenFd_ >= 0) {
    close(listenFd_);
    unlink(qtfb::kSocketPath);
  }
  if (signalFd_ >= 0) close(signalFd_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

}  // namespace

int Serve(const ServeOptions& options) {
  Server server(options);
  return server.Run();
}

}  // namespace quorlin::qtfbsim
