// Ways to make the machine misbehave for the fault tests, each undone when
// its object goes: a disk that is full for files past a size, folders that
// even root may not write, and a loopback web server that hands out one
// fixed answer (a shared link's archive) for the sync path.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace quorlin::faults {

// Every write that would take a file of this process past `bytes` fails
// (EFBIG), as on a disk with only that much room left for it. SIGXFSZ is
// ignored meanwhile, so the failure comes back as an error value. Applies
// to the whole process; the tests that use it run alone in theirs.
class DiskFull {
 public:
  explicit DiskFull(rlim_t bytes);
  ~DiskFull();
  DiskFull(const DiskFull&) = delete;
  DiskFull& operator=(const DiskFull&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

// The calling thread loses, while the object lives, the capabilities that
// let root ignore permission bits, so a folder of mode 0500 is read-only for
// it too. For other users it changes nothing.
class NoPermissionOverride {
 public:
  NoPermissionOverride();
  ~NoPermissionOverride();
  NoPermissionOverride(const NoPermissionOverride&) = delete;
  NoPermissionOverride& operator=(const NoPermissionOverride&) = delete;

 private:
  bool changed_ = false;
  uint32_t effective_[2] = {0, 0};
};

// An HTTP server on 127.0.0.1 that answers every request with status 200,
// Content-Type application/zip and `body`, until it is destroyed.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::string body);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // "http://127.0.0.1:PORT/s/folder?dl=0", a shared link to this server.
  std::string Link() const;
  int Requests() const { return requests_.load(); }

 private:
  void serve();

  std::string body_;
  int listenFD_ = -1;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The whole file; empty when it cannot be read.
std::string ReadAll(const std::string& path);
// Writes (or replaces) a file with these bytes; false on failure.
bool WriteAll(const std::string& path, const std::string& bytes);

}  // namespace quorlin::faults
