// Local ssh servers that stand in for the tablet in the installer's tests,
// each on 127.0.0.1 with a throwaway host key and user key, letting in root:
//  - "dropbear": Debian's dropbear, with BusyBox sh (and only BusyBox's
//    tools on its PATH) as root's login shell and no sftp-server, as on the
//    tablet. The shell and the home are set for the server alone, through a
//    private mount namespace where /etc/passwd says so.
//  - "openssh": OpenSSH's sshd with the machine's own shell.
// A server that cannot start here says why (Why()), and the tests skip.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "e2e/harness.h"

namespace quorlin::install {

// A TCP port on 127.0.0.1 that was free a moment ago; closed, so nothing
// answers there until someone listens.
int ClosedPort();

// Puts this process in a mount namespace of its own, so that the tests may
// mount (a small disk) without touching the machine; the servers started
// after it see those mounts. Empty, or why not.
std::string PrivateMounts();

class SshServer {
 public:
  // kind: "dropbear" or "openssh"; dir: a fresh folder for its keys, log and
  // the logins' home (Home()).
  static std::unique_ptr<SshServer> Start(const std::string& kind, const std::filesystem::path& dir);
  ~SshServer();

  // Empty when the server runs; otherwise why it does not.
  const std::string& Why() const { return why_; }
  int Port() const { return port_; }
  // The home folder of root's logins ("~" on the tablet).
  std::filesystem::path Home() const { return dir_ / "home"; }
  // The folder of the tools on the PATH of dropbear's logins.
  std::filesystem::path Tools() const { return dir_ / "busybox"; }
  // ssh options that log in with the test's key and trust any host key.
  std::string SshOpts() const;
  // The same with another user key.
  std::string SshOptsWithKey(const std::filesystem::path& key) const;
  // The same, but checking the host key against known_hosts.
  std::string SshOptsKnownHosts(const std::filesystem::path& knownHosts) const;
  // The server's log (dropbear's notes a command it refused).
  std::string Log() const;
  // The test's user key's public half (a key that is not the host's).
  std::string UserPublicKey() const;

 private:
  SshServer() = default;
  std::string startDropbear();
  std::string startOpenSsh();

  std::filesystem::path dir_;
  int port_ = 0;
  std::string why_;
  std::optional<e2e::Process> proc_;
};

}  // namespace quorlin::install
