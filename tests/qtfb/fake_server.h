// A scripted display server on a private socket path, for testing the client
// without the fixed /tmp/qtfb.sock: the test decides every byte it answers.
// End-to-end tests, which hold the fixed socket for themselves, give that
// path instead.
#pragma once

#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace quorlin::qtfb::harness {

class FakeServer {
 public:
  // At a private path, or at `path` (whatever stood there is replaced).
  explicit FakeServer(const std::string& path = {}) {
    if (path.empty()) {
      char tmpl[] = "/tmp/qtfb-fake-XXXXXX";
      dir_ = mkdtemp(tmpl);
      path_ = dir_ + "/qtfb.sock";
    } else {
      path_ = path;
      unlink(path_.c_str());
    }
    listen_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path_.c_str());
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 4);
  }
  ~FakeServer() {
    ClosePeer();
    close(listen_);
    unlink(path_.c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
    for (const std::string& f : shms_) unlink(f.c_str());
  }

  const std::string& Path() const { return path_; }
  // The shared-memory files made so far, oldest first.
  const std::vector<std::string>& ShmFiles() const { return shms_; }

  // Waits for the client to connect (receives time out after 10 s, so a
  // broken client fails the test instead of hanging it).
  void Accept() {
    peer_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    timeval tv{10, 0};
    setsockopt(peer_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  // One datagram from the client; empty at end of stream or on error (or,
  // with MSG_DONTWAIT, when none waits).
  std::vector<uint8_t> Recv(int flags = 0) {
    std::vector<uint8_t> b(64);
    ssize_t n = recv(peer_, b.data(), b.size(), flags);
    b.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return b;
  }
  void Send(std::span<const uint8_t> bytes) { send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  void ClosePeer() {
    if (peer_ >= 0) close(peer_);
    peer_ = -1;
  }

  // Creates a shared-memory file of `size` bytes filled with `fill`; its number.
  int MakeShm(size_t size, uint8_t fill = 0xFF) {
    for (int n = 1000000000 + (getpid() % 100000) * 100;; ++n) {
      std::string f = fmt::format("/dev/shm/qtfb_{}", n);
      int fd = open(f.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) return MissingShm();
      std::vector<uint8_t> bytes(size, fill);
      (void)!write(fd, bytes.data(), bytes.size());
      close(fd);
      shms_.push_back(f);
      return n;
    }
  }
  // A number no file exists for.
  static int MissingShm() { return 2000000000 + getpid() % 100000; }

 private:
  std::string dir_;
  std::string path_;
  int listen_ = -1;
  int peer_ = -1;
  std::vector<std::string> shms_;
};

// Descriptors open in this process.
inline int OpenFds() {
  int n = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) ++n;
  }
  return n;
}

}  // namespace quorlin::qtfb::harness
