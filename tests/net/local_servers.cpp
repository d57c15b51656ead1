/*
 * Helpers for the network tests: a scratch directory, child processes, and the local name,
 * certificate and share servers those tests use. Each child is started with posix_spawnp, with
 * stdin on /dev/null and stderr appended to a log file. Its stdout is either piped back to the
 * parent or sent to the same log. A Child owns the process and the read end of its pipe, and kills
 * and reaps the process when destroyed or overwritten. The server starters poll for a sign of
 * readiness (a log line, a TCP connect, or a "ready" line) before returning.
 */
#include "net/local_servers.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

// Passed to posix_spawnp so that each child inherits this process's environment.
extern char** environ;

namespace quorlin::net::testing {
namespace {

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A successful connect shows something is listening on TCP at the port; dnsmasq also answers DNS
// over TCP on its UDP port.
bool acceptsTCP(uint16_t port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopback(port);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

// QUORLIN_SOURCE, when set, overrides the source directory built in at compile time.
std::string sourceFile(const std::string& rel) {
  const char* src = std::getenv("QUORLIN_SOURCE");
  return std::string(src ? src : QUORLIN_SOURCE_DIR) + "/" + rel;
}

}  // namespace

// mkdtemp rewrites the XXXXXX in place, hence tmpl.data(). On failure a test failure is recorded
// and path_ keeps the unfilled template.
TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quorlin-net-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing if removal fails.
  std::filesystem::remove_all(path_, ec);
}

// The moved-from Child is left holding -1 for both, so its destructor does nothing.
Child::Child(Child&& o) noexcept : pid_(o.pid_), out_(o.out_) {
  o.pid_ = -1;
  o.out_ = -1;
}

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    // The process this Child already owned is killed and reaped before the new one replaces it.
    stop();
    pid_ = std::exchange(o.pid_, -1);
    out_ = std::exchange(o.out_, -1);
  }
  return *this;
}

Child::~Child() { stop(); }

// SIGKILL followed by waitpid also reaps the child. Both fields are reset, so a second call does
// nothing.
void Child::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  pid_ = -1;
  out_ = -1;
}

// Returns the exit code, or -1 if there is no child, the wait fails, or the child ended by a
// signal. pid_ is cleared so that stop() will not signal that pid again.
int Child::Wait() {
  int status = 0;
  if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// With WNOHANG, waitpid returns 0 only while the child has not yet exited.
bool Child::Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

// Reads one byte at a time so nothing past the newline is taken from the pipe. One deadline covers
// the whole line. A timeout, end of file or read error returns an empty string and drops any
// partial line.
std::string Child::ReadLine(int timeoutMs) {
  std::string line;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    pollfd p{out_, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return {};
    char c;
    if (read(out_, &c, 1) != 1) return {};
    if (c == '\n') return line;
    line += c;
  }
  return {};
}

// Reads until end of file, a read error or the deadline, and returns whatever arrived before that.
std::string Child::ReadAll(int timeoutMs) {
  std::string all;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    pollfd p{out_, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) break;
    all.append(buf, static_cast<size_t>(n));
  }
  return all;
}

Child Start(const std::vector<std::string>& argv, bool captureOut, const std::string& logFile) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // Descriptor 2 is opened on the log before the dup2 below copies it onto descriptor 1; file
  // actions run in this order, so uncaptured stdout lands in the log.
  posix_spawn_file_actions_addopen(&fa, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  int pipeFds[2] = {-1, -1};
  if (captureOut) {
    // With O_CLOEXEC, the child keeps only the descriptor 1 made by dup2, because dup2 clears the
    // flag on the copy.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe failed";
    posix_spawn_file_actions_adddup2(&fa, pipeFds[1], 1);
  } else {
    posix_spawn_file_actions_adddup2(&fa, 2, 1);
  }
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent closes its write end so that a read sees end of file once the child's copy is gone.
  if (captureOut) close(pipeFds[1]);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << strerror(rc);
    if (captureOut) close(pipeFds[0]);
    // A failed start returns an empty Child, which holds no process to wait for or kill.
    return {};
  }
  return Child(pid, captureOut ? pipeFds[0] : -1);
}

bool Run(const std::vector<std::string>& argv, const std::string& logFile) {
  return Start(argv, false, logFile).Wait() == 0;
}

// Binding to port 0 lets the kernel choose a port. The socket is closed before returning, so
// another process may take the port before it is used; StartNameServer retries for that case.
uint16_t FreePort(int type) {
  int s = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ADD_FAILURE() << "cannot find a free port";
  }
  close(s);
  return ntohs(a.sin_port);
}

// Creates two self-signed P-256 authorities valid for two days, then a server key and certificate
// signed by each. Both server certificates list share.quorlin.test and dl.quorlin.test. The &&
// chain stops at the first openssl run that fails, and all of openssl's output goes to
// openssl.log.
bool MakeCertificates(const TempDir& dir) {
  std::string log = dir.File("openssl.log");
  const std::vector<std::string> newKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-noenc"};
  auto run = [&](std::vector<std::string> argv, const std::vector<std::string>& more) {
    argv.insert(argv.end(), more.begin(), more.end());
    return Run(argv, log);
  };
  auto authority = [&](const std::string& name, const std::string& cn) {
    return run({"openssl", "req", "-x509", "-keyout", dir.File(name + ".key"), "-out", dir.File(name + ".pem"), "-days",
                "2", "-subj", "/CN=" + cn, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                "keyUsage=critical,keyCertSign,cRLSign"},
               newKey);
  };
  std::string ext = dir.File("server.ext");
  {
    FILE* f = fopen(ext.c_str(), "w");
    if (f == nullptr) return false;
    fputs(
        "subjectAltName=DNS:share.quorlin.test,DNS:dl.quorlin.test\n"
        "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n",
        f);
    fclose(f);
  }
  auto server = [&](const std::string& name, const std::string& ca) {
    return run({"openssl", "req", "-keyout", dir.File(name + ".key"), "-out", dir.File(name + ".csr"), "-subj",
                "/CN=share.quorlin.test"},
               newKey) &&
           Run({"openssl", "x509", "-req", "-in", dir.File(name + ".csr"), "-CA", dir.File(ca + ".pem"), "-CAkey",
                dir.File(ca + ".key"), "-CAcreateserial", "-out", dir.File(name + ".pem"), "-days", "2", "-extfile",
                ext},
               log);
  };
  return authority("ca", "Quorlin Test Authority") && authority("rogue-ca", "Quorlin Rogue Authority") &&
         server("server", "ca") && server("rogue", "rogue-ca");
}

NameServer StartNameServer(const TempDir& dir, const std::vector<std::string>& addressLines) {
  // Up to five attempts, each on a new port. A failed attempt's NameServer goes out of scope at
  // the end of the loop body, which kills its dnsmasq.
  for (int attempt = 0; attempt < 5; attempt++) {
    NameServer ns;
    ns.port = FreePort(SOCK_DGRAM);
    std::string log = dir.File("dnsmasq-" + std::to_string(ns.port) + ".log");
    std::vector<std::string> argv = {"dnsmasq",
                                     "--keep-in-foreground",
                                     "--conf-file=/dev/null",
                                     "--no-resolv",
                                     "--no-hosts",
                                     "--no-poll",
                                     "--bind-interfaces",
                                     "--listen-address=127.0.0.1",
                                     "--port=" + std::to_string(ns.port),
                                     "--pid-file=",
                                     "--user=root",
                                     // Names of the test domain are answered here or not at all.
                                     "--local=/quorlin.test/",
                                     "--log-facility=" + log};
    for (const auto& line : addressLines) argv.push_back("--address=" + line);
    ns.process = Start(argv, false, log + ".err");
    // "started" is logged once its sockets are bound; until then the port
    // may still answer for another test's server that took it first.
    for (int i = 0; i < 500 && ns.process.Running(); i++) {
      std::ifstream in(log);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.find("started") != std::string::npos && acceptsTCP(ns.port)) return ns;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ADD_FAILURE() << "dnsmasq did not start; see the logs in " << dir.Path();
  return {};
}

// The script receives the paths of the server and rogue certificates and keys. Its stdout is
// captured, and its first line must read "ready <port> <rogue port>" within 20 s.
ShareServer StartShareServer(const TempDir& dir) {
  ShareServer s;
  // Debian's python3 (scripts/install-deps) directly: a version manager's
  // wrapper in PATH can take seconds to start on a busy machine.
  std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  s.process = Start({python, sourceFile("tests/net/share_server.py"), dir.File("server.pem"),
                     dir.File("server.key"), dir.File("rogue.pem"), dir.File("rogue.key")},
                    true, dir.File("share_server.err"));
  std::string line = s.process.ReadLine(20000);
  unsigned port = 0, rogue = 0;
  if (sscanf(line.c_str(), "ready %u %u", &port, &rogue) != 2) {
    ADD_FAILURE() << "share server did not start; see " << dir.File("share_server.err");
    return s;
  }
  s.Port = static_cast<uint16_t>(port);
  s.RoguePort = static_cast<uint16_t>(rogue);
  return s;
}

}  // namespace quorlin::net::testing
