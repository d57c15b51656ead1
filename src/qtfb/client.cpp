#include "qtfb/client.h"

#include <fcntl.h>
#include <poll.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace quorlin::qtfb {
namespace {

bool parseKey(const char* text, uint32_t* out) {
  if (text == nullptr || *text == '\0') return false;
  uint64_t v = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > UINT32_MAX) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

void closeQuietly(int fd) {
  if (fd >= 0) close(fd);
}

// The framebuffer is a mapping of the server's file: a server that cuts the
// file short turns the program's next write into a SIGBUS. The handler puts
// plain memory where the lost pages were, so the write goes on, and notes
// the loss for FramebufferLost. One mapping per process is guarded.
std::atomic<uintptr_t> guardedBase{0};
std::atomic<size_t> guardedLen{0};
std::atomic<bool> guardTripped{false};
struct sigaction unguarded {};

void onBusError(int sig, siginfo_t* info, void*) {
  const auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
  const uintptr_t base = guardedBase.load();
  const size_t len = guardedLen.load();
  if (base != 0 && addr >= base && addr - base < len &&
      mmap(reinterpret_cast<void*>(base), len, PROT_READ | PROT_WRITE,
           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
    guardTripped = true;
    return;
  }
  // Not the framebuffer: the fault repeats under the handler there was before.
  sigaction(sig, &unguarded, nullptr);
}

void guard(void* mem, size_t len) {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = onBusError;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &unguarded);
  });
  guardTripped = false;
  guardedLen = len;
  guardedBase = reinterpret_cast<uintptr_t>(mem);
}

}  // namespace

std::optional<uint32_t> KeyInEnv() {
  uint32_t key;
  if (!parseKey(std::getenv("QTFB_KEY"), &key)) return std::nullopt;
  return key;
}

uint32_t KeyFromEnv() { return KeyInEnv().value_or(kDefaultKey); }

Result<std::unique_ptr<Client>> Connect(uint32_t key, int fbType, const std::string& socketPath) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(Error::Sys("socket", errno));

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof addr.sun_path) {
    close(fd);
    return Fail(Error::Sys("connect " + socketPath, ENAMETOOLONG));
  }
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) {
    int err = errno;
    close(fd);
    return Fail(Error::Sys("connect " + socketPath, err));
  }

  Request init = InitRequest(key, static_cast<uint8_t>(fbType));
  ssize_t n;
  do {
    n = ::send(fd, init.data(), init.size(), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int err = errno;
    close(fd);
    return Fail(Error::Sys("send init", err));
  }

  ServerMessage reply{};
  do {
    n = recv(fd, reply.data(), reply.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n < static_cast<ssize_t>(reply.size())) {
    int err = n < 0 ? errno : 0;
    close(fd);
    std::string context = fmt::format("recv init response (n={})", n < 0 ? 0 : n);
    if (err != 0) return Fail(Error::Sys(context, err));
    return Fail(Error(context + (n == 0 ? ": connection closed" : ": reply shorter than 32 bytes")));
  }

  ParsedInitReply r = ParseInitReply(reply);
  std::string path = fmt::format("/dev/shm/qtfb_{}", r.ShmNumber);
  int shmFD = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (shmFD < 0) {
    int err = errno;
    close(fd);
    return Fail(Error::Sys("open " + path, err));
  }

  // A mapping longer than the file would map, but the first write past the
  // file's end would kill the program with SIGBUS; refuse it here instead.
  struct stat st {};
  std::string bad;
  int badCode = EINVAL;
  if (fstat(shmFD, &st) < 0) {
    badCode = errno;
    bad = Error::Sys(badCode).Text();
  } else if (r.Size <= 0) {
    bad = fmt::format("invalid framebuffer size {}", r.Size);
  } else if (r.Size > st.st_size) {
    bad = fmt::format("framebuffer file is {} bytes, server announced {}", st.st_size, r.Size);
  }
  void* mem = MAP_FAILED;
  if (bad.empty()) {
    mem = mmap(nullptr, static_cast<size_t>(r.Size), PROT_READ | PROT_WRITE, MAP_SHARED, shmFD, 0);
    if (mem == MAP_FAILED) {
      badCode = errno;
      bad = Error::Sys(badCode).Text();
    }
  }
  if (!bad.empty()) {
    close(shmFD);
    close(fd);
    return Fail(Error("mmap: " + bad, badCode));
  }

  std::unique_ptr<Client> c(new Client());
  c->fd_ = fd;
  c->shmFD_ = shmFD;
  c->Shm = std::span<uint8_t>(static_cast<uint8_t*>(mem), static_cast<size_t>(r.Size));
  guard(mem, c->Shm.size());
  c->reader_ = std::thread([p = c.get()] { p->readLoop(); });
  return c;
}

Client::~Client() { Close(); }

Status Client::FullUpdate() { return send(FullUpdateRequest()); }

Status Client::PartialUpdate(int x, int y, int w, int h) {
  return send(PartialUpdateRequest(x, y, w, h));
}

Status Client::SetRefreshMode(int32_t mode) { return send(SetRefreshModeRequest(mode)); }

Status Client::RequestFullRefresh() { return send(FullRefreshRequest()); }

Status Client::CatchUp() { return dropped_ ? send(FullUpdateRequest()) : Status{}; }

bool Client::FramebufferLost() const {
  return !Shm.empty() && guardedBase.load() == reinterpret_cast<uintptr_t>(Shm.data()) && guardTripped.load();
}

void Client::Close() {
  if (!Shm.empty()) {
    if (guardedBase.load() == reinterpret_cast<uintptr_t>(Shm.data())) guardedBase = 0;
    munmap(Shm.data(), Shm.size());
    Shm = {};
  }
  closeQuietly(shmFD_);
  shmFD_ = -1;
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);  // wakes the reader's recv
  if (reader_.joinable()) reader_.join();
  closeQuietly(fd_);
  fd_ = -1;
}

Status Client::send(const Request& message) {
  if (fd_ < 0) return Fail(Error::Sys("send", EBADF));
  if (dropped_ && message != FullUpdateRequest()) {
    if (auto s = sendNow(FullUpdateRequest()); !s) return s;
  }
  return sendNow(message);
}

Status Client::sendNow(const Request& message) {
  using Clock = std::chrono::steady_clock;
  // Once a request was given up on, the next ones only try: a server that
  // does not read costs the caller one wait, not one per request.
  const auto end = Clock::now() + (dropped_ ? std::chrono::milliseconds(0) : kSendWait);
  for (;;) {
    // MSG_NOSIGNAL: a server that went away must give an error value, not a
    // SIGPIPE that ends the process. MSG_DONTWAIT: the wait is ours, below;
    // the reader's receives on the same socket keep blocking.
    ssize_t n = ::send(fd_, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      dropped_ = false;
      return {};
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Fail(Error::Sys("send", errno));
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) {
      dropped_ = true;
      return Fail(Error::Sys("send", EAGAIN));
    }
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
}

void Client::readLoop() {
  for (;;) {
    ServerMessage m{};
    ssize_t n = recv(fd_, m.data(), m.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (m[0] == kTerminate) break;
    if (m[0] == kInput) Input.Offer(ParseInput(std::span(m.data(), static_cast<size_t>(n))));
  }
  Terminated.Close();
}

}  // namespace quorlin::qtfb
