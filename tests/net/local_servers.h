// Stand-ins for the outside world in the network tests, all on 127.0.0.1: a
// throwaway certificate authority, dnsmasq name servers and the HTTPS server
// of share_server.py. Every process started here is ended by its id when its
// handle goes away.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorlin::net::testing {

// A fresh directory under the system's temporary directory, removed with its
// contents at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A process started by the test, ended (SIGKILL) and reaped at destruction.
class Child {
 public:
  Child() = default;
  Child(pid_t pid, int out) : pid_(pid), out_(out) {}
  Child(Child&& o) noexcept;
  Child& operator=(Child&& o) noexcept;
  ~Child();
  bool Running() const;
  // Waits for the end; the exit status, or -1 when it was killed or unknown.
  int Wait();
  // One line of the child's standard output (when it was captured), waiting
  // at most timeoutMs; empty on time-out or end of output.
  std::string ReadLine(int timeoutMs);
  // All of the captured output up to its end, waiting at most timeoutMs.
  std::string ReadAll(int timeoutMs);

 private:
  void stop();
  pid_t pid_ = -1;
  int out_ = -1;
};

// Starts argv[0] (searched in PATH), stdout captured when captureOut, else
// sent with stderr to logFile. Fails the calling test on error.
Child Start(const std::vector<std::string>& argv, bool captureOut, const std::string& logFile);
// Runs a command to its end; true when it exits with status 0.
bool Run(const std::vector<std::string>& argv, const std::string& logFile);

// A port on 127.0.0.1 that was free a moment ago (SOCK_DGRAM or SOCK_STREAM).
uint16_t FreePort(int type);

// Two authorities in dir: ca.pem, the one tests trust, which issued
// server.pem/server.key for share.quorlin.test and dl.quorlin.test; and an
// unknown one that issued rogue.pem/rogue.key for the same names.
bool MakeCertificates(const TempDir& dir);

// A dnsmasq on 127.0.0.1 (UDP and TCP) answering only from its
// "--address=/name/ip" lines; it forwards nothing. Other names and record
// types under quorlin.test are answered "no such name", the rest refused.
struct NameServer {
  Child process;
  uint16_t port = 0;
  std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
};
NameServer StartNameServer(const TempDir& dir, const std::vector<std::string>& addressLines);

// share_server.py on two ports: Port with the trusted certificate, RoguePort
// with the rogue one.
struct ShareServer {
  Child process;
  uint16_t Port = 0, RoguePort = 0;
};
ShareServer StartShareServer(const TempDir& dir);

}  // namespace quorlin::net::testing
