#include "faults/faults.h"

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quorlin::faults {
namespace {

// Thin wrappers over the raw system calls; like syscall, they return -1 on failure.
int capget(cap_user_header_t h, cap_user_data_t d) { return static_cast<int>(::syscall(SYS_capget, h, d)); }
int capset(cap_user_header_t h, cap_user_data_t d) { return static_cast<int>(::syscall(SYS_capset, h, d)); }

// All three capability numbers are below 32, so they sit in the first data word, d[0].
constexpr uint32_t kOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

// Loops because send may take only part of the data; it gives up silently on an error, and
// MSG_NOSIGNAL keeps a client that has closed from raising SIGPIPE.
void sendAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

}  // namespace

DiskFull::DiskFull(rlim_t bytes) {
  // SIGXFSZ is ignored before the limit drops, so no write in between can end the process.
  oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
  ::getrlimit(RLIMIT_FSIZE, &old_);
  // Only the soft limit changes; the hard limit stays, so the destructor can raise the soft limit
  // back.
  rlimit now = old_;
  now.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &now) != 0) throw std::runtime_error("setrlimit");
}

// The limit goes back up before the handler returns, so no write between the two steps can raise
// the signal.
DiskFull::~DiskFull() {
  ::setrlimit(RLIMIT_FSIZE, &old_);
  ::signal(SIGXFSZ, oldHandler_);
}

NoPermissionOverride::NoPermissionOverride() {
  __user_cap_header_struct h{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct d[2]{};
  // If the sets cannot be read, changed_ stays false and the destructor does nothing.
  if (capget(&h, d) != 0) return;
  effective_[0] = d[0].effective;
  effective_[1] = d[1].effective;
  // A user without these bits has nothing to drop, so the sets are left alone.
  if ((d[0].effective & kOverrides) == 0) return;
  // Only the effective set is cut; the permitted set keeps the bits, so the destructor can raise
  // them again.
  d[0].effective &= ~kOverrides;
  if (capset(&h, d) == 0) changed_ = true;
}

NoPermissionOverride::~NoPermissionOverride() {
  if (!changed_) return;
  __user_cap_header_struct h{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct d[2]{};
  // The current sets are read again, so only the two effective words are replaced.
  if (capget(&h, d) != 0) return;
  d[0].effective = effective_[0];
  d[1].effective = effective_[1];
  (void)capset(&h, d);
}

LoopbackServer::LoopbackServer(std::string body) : body_(std::move(body)) {
  listenFD_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The address was zeroed, so its port is 0 and the kernel picks a free one; getsockname reads it
  // back.
  socklen_t len = sizeof a;
  if (listenFD_ < 0 || ::bind(listenFD_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listenFD_, 8) != 0 || ::getsockname(listenFD_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    throw std::runtime_error("loopback server");
  }
  port_ = ntohs(a.sin_port);
  // The thread starts last, once the socket and port_ are ready.
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  // serve sees the flag within one 50 ms poll, and the socket is closed only after join, so the
  // thread never polls a closed descriptor.
  stop_ = true;
  thread_.join();
  ::close(listenFD_);
}

std::string LoopbackServer::Link() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/s/folder?dl=0";
}

void LoopbackServer::serve() {
  while (!stop_) {
    pollfd p{listenFD_, POLLIN, 0};
    // The short timeout is what lets serve notice stop_.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listenFD_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The request is read up to the end of its header; it has no body.
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd q{fd, POLLIN, 0};
      // Each read waits at most 5 s, so a silent client cannot hold the single serving thread for
      // long.
      if (::poll(&q, 1, 5000) <= 0) break;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    // The request is counted even if its header never came in full.
    ++requests_;
    sendAll(fd,
            "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " + std::to_string(body_.size()) +
                "\r\nConnection: close\r\n\r\n");
    sendAll(fd, body_);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }
}

// An unopened stream reads as nothing, so a missing file gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

}  // namespace quorlin::faults
