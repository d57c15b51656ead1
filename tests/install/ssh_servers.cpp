#include "install/ssh_servers.h"

#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/run_command.h"

namespace quorlin::install {

using namespace std::chrono_literals;
using e2e::ReadFile;
using e2e::WriteFile;
using testing::Ran;
using testing::RunCommand;
namespace fs = std::filesystem;

// Binding to port 0 (the zeroed sockaddr_in leaves sin_port at 0) lets the kernel pick a free
// port, and getsockname reads it back. The socket is closed before returning, so another process
// may take the port before the server binds it.
int ClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  // getsockname gives sin_port in network byte order, hence ntohs.
  return ntohs(a.sin_port);
}

std::string PrivateMounts() {
  // Each failing step returns the call's name and the strerror text, so the caller can show it as
  // a skip reason.
  if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
  // Mounts made from here on stay in this namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("mount --make-rprivate /: ") + std::strerror(errno);
  }
  // ... and reach the servers' own namespaces (made as slaves of this one).
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_SHARED, nullptr) != 0) {
    return std::string("mount --make-rshared /: ") + std::strerror(errno);
  }
  // The empty string means every step succeeded.
  return {};
}

std::unique_ptr<SshServer> SshServer::Start(const std::string& kind, const fs::path& dir) {
  std::unique_ptr<SshServer> s(new SshServer);
  s->dir_ = dir;
  // The folder is made before the root check, so even a skipped server leaves Home() in place;
  // port_ stays 0 when Start returns early.
  fs::create_directories(dir / "home/.ssh");
  if (::geteuid() != 0) {
    s->why_ = "the installer logs in as root, so its tests run as root";
    return s;
  }
  const Ran key =
      RunCommand({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (dir / "user_key").string()});
  if (key.status != 0) {
    s->why_ = "ssh-keygen: " + key.err;
    return s;
  }
  // With default options copy_file throws if authorized_keys already exists, so dir must be fresh.
  fs::copy_file(dir / "user_key.pub", dir / "home/.ssh/authorized_keys");
  s->port_ = ClosedPort();
  // Any kind other than "dropbear" gets OpenSSH.
  s->why_ = kind == "dropbear" ? s->startDropbear() : s->startOpenSsh();
  return s;
}

SshServer::~SshServer() {
  if (proc_) proc_->Signal(SIGTERM);
}

std::string SshServer::startDropbear() {
  // All four tools are checked up front so that a missing one gives a skip reason that names it.
  for (const char* tool : {"/usr/sbin/dropbear", "/usr/bin/dropbearkey", "/bin/busybox", "/usr/bin/unshare"}) {
    if (!fs::exists(tool)) return std::string(tool) + " is not installed (scripts/install-deps)";
  }
  const Ran key = RunCommand({"/usr/bin/dropbearkey", "-t", "ed25519", "-f", (dir_ / "host_key").string()});
  if (key.status != 0) return "dropbearkey: " + key.err;
  // BusyBox's tools alone on the PATH, as on the tablet.
  const fs::path bin = dir_ / "busybox";
  fs::create_directories(bin);
  const Ran links = RunCommand({"/bin/busybox", "--install", "-s", bin.string()});
  if (links.status != 0) return "busybox --install: " + links.err;
  const fs::path shell = dir_ / "sh";
  // The wrapper sets PATH to the applet links alone, then execs BusyBox's sh with the login's
  // arguments, for example -c and a command.
  WriteFile(shell, "#!/bin/busybox sh\nPATH=" + bin.string() + "\nexport PATH\nexec /bin/busybox sh \"$@\"\n");
  fs::permissions(shell, fs::perms(0755));
  // root's home and shell, for this server only.
  std::string passwd = ReadFile("/etc/passwd"), line;
  std::string mine;
  std::istringstream in(passwd);
  // Only the line starting "root:" is rewritten; "root:x:0:0:root:/root:/bin/bash" becomes
  // "root:x:0:0:root:<dir>/home:<dir>/sh", and every other line is copied unchanged.
  while (std::getline(in, line)) {
    if (line.starts_with("root:")) line = "root:x:0:0:root:" + Home().string() + ":" + shell.string();
    mine += line + "\n";
  }
  WriteFile(dir_ / "passwd", mine);
  // The wrapper is appended to the machine's list so that it counts as a listed login shell.
  WriteFile(dir_ / "shells", ReadFile("/etc/shells") + shell.string() + "\n");
  std::string hide;  // the tablet has no sftp-server
  for (const char* sftp : {"/usr/lib/sftp-server", "/usr/lib/openssh/sftp-server"}) {
    if (fs::exists(sftp) && !fs::is_symlink(sftp)) hide += " && mount --bind /dev/null " + std::string(sftp);
  }
  // The bind mounts run in the unshared child shell, so they change /etc/passwd and /etc/shells
  // only in its namespace. exec makes dropbear replace that shell, so proc_ tracks dropbear
  // itself. -F keeps it in the foreground, -E logs to stderr (redirected to server.log, which Log
  // reads), and -s refuses password logins.
  const std::string script =
      "mount --bind " + (dir_ / "passwd").string() + " /etc/passwd && mount --bind " + (dir_ / "shells").string() +
      " /etc/shells" + hide + " && exec /usr/sbin/dropbear -F -E -s -p 127.0.0.1:" + std::to_string(port_) + " -r " +
      (dir_ / "host_key").string() + " -P " + (dir_ / "dropbear.pid").string() + " 2>" + (dir_ / "server.log").string();
  proc_.emplace(
      std::vector<std::string>{"/usr/bin/unshare", "--mount", "--propagation", "slave", "/bin/sh", "-c", script});
  const bool up =
      e2e::Eventually([&] { return Log().find("Not backgrounding") != std::string::npos || proc_->Wait(0ms); }, 10s);
  // Checking Wait again tells a started server apart from one whose poll ended because Wait
  // returned true.
  if (!up || proc_->Wait(0ms)) return "dropbear did not start: " + Log();
  return {};
}

std::string SshServer::startOpenSsh() {
  const Ran key =
      RunCommand({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (dir_ / "host_key").string()});
  if (key.status != 0) return "ssh-keygen: " + key.err;
  // Debian's service makes this folder; sshd refuses to start without it.
  std::error_code ec;
  // Errors are ignored here; if sshd still cannot start, its log explains why.
  fs::create_directories("/run/sshd", ec);
  // PidFile none avoids writing to /run. UsePAM and StrictModes are off so root can log in with a
  // key kept in a temporary folder. AuthorizedKeysFile points straight at user_key.pub, so
  // home/.ssh/authorized_keys is not consulted by sshd.
  WriteFile(dir_ / "sshd_config",
            "ListenAddress 127.0.0.1\nPort " + std::to_string(port_) + "\nHostKey " + (dir_ / "host_key").string() +
                "\nPidFile none\nUsePAM no\nStrictModes no\nAuthorizedKeysFile " + (dir_ / "user_key.pub").string() +
                "\nPermitRootLogin yes\nPasswordAuthentication no\n"
                "KbdInteractiveAuthentication no\nSetEnv HOME=" +
                Home().string() + "\n");
  // -D keeps sshd in the foreground, so proc_ holds the server itself.
  proc_.emplace(std::vector<std::string>{"/usr/sbin/sshd", "-D", "-f", (dir_ / "sshd_config").string(), "-E",
                                         (dir_ / "server.log").string()});
  const bool up =
      e2e::Eventually([&] { return Log().find("Server listening") != std::string::npos || proc_->Wait(0ms); }, 10s);
  if (!up || proc_->Wait(0ms)) return "sshd did not start: " + Log();
  return {};
}

std::string SshServer::SshOpts() const { return SshOptsWithKey(dir_ / "user_key"); }

std::string SshServer::SshOptsWithKey(const fs::path& key) const {
  // -F none ignores any user config, and IdentitiesOnly offers only this key.
  // StrictHostKeyChecking=no with known hosts in /dev/null accepts each run's new host key, and
  // LogLevel=ERROR keeps ssh's warnings out of the output.
  return "-F none -i " + key.string() +
         " -o IdentitiesOnly=yes -o BatchMode=yes -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
         " -o LogLevel=ERROR";
}

std::string SshServer::SshOptsKnownHosts(const fs::path& knownHosts) const {
  // With StrictHostKeyChecking=yes, ssh fails unless knownHosts already lists this server's host
  // key.
  return "-F none -i " + (dir_ / "user_key").string() +
         " -o IdentitiesOnly=yes -o BatchMode=yes -o StrictHostKeyChecking=yes -o UserKnownHostsFile=" +
         knownHosts.string();
}

// The file is read afresh on each call, which the startup polls rely on.
std::string SshServer::Log() const { return ReadFile(dir_ / "server.log"); }

std::string SshServer::UserPublicKey() const { return ReadFile(dir_ / "user_key.pub"); }

}  // namespace quorlin::install
