// The display client reading whatever a display server sends: the reply to
// its initialise request and the messages after it, through a real
// connection (Connect, the reader thread, Close) to a stand-in server on a
// socket of this process's own.
//
// The input is a list of datagrams, each one length byte (taken modulo 41,
// so 0 to 40: empty, short, exact and over-long datagrams) and that many
// bytes; the first is the reply. The reply's shared-memory number is always
// pointed at a framebuffer file this process made, and its size is left as
// the input says.
//
// Properties: no crash; Connect fails exactly when the reply is shorter than
// 32 bytes or announces a size the file cannot back, and otherwise maps that
// size; the events that come out are those of the input messages of type 4
// read up to the first message of type 3, the first empty datagram or the
// end, at most 64 of them, in order; Terminated is closed once.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "qtfb/client.h"
#include "qtfb/wire.h"

namespace {

using namespace quorlin::qtfb;

constexpr int64_t kFileSize = 65536;

struct Server {
  std::string dir;
  std::string socketPath;
  std::string shmPath;
  int32_t shmNumber = 0;
  int listenFD = -1;
};

Server& server() {
  static Server* s = [] {
    auto* srv = new Server;
    std::string tmpl = (std::filesystem::temp_directory_path() / "quorlin-fuzz-XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(tmpl.data()) != nullptr);
    srv->dir = tmpl;
    srv->socketPath = tmpl + "/qtfb.sock";
    // A number no display server hands out: far above what they count to.
    srv->shmNumber = 1'900'000'000 + static_cast<int32_t>(::getpid() % 100'000'000);
    srv->shmPath = "/dev/shm/qtfb_" + std::to_string(srv->shmNumber);
    int fd = ::open(srv->shmPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::ftruncate(fd, kFileSize) == 0);
    ::close(fd);

    srv->listenFD = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(srv->listenFD >= 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    FUZZ_CHECK(srv->socketPath.size() < sizeof addr.sun_path);
    std::memcpy(addr.sun_path, srv->socketPath.c_str(), srv->socketPath.size() + 1);
    FUZZ_CHECK(::bind(srv->listenFD, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
    FUZZ_CHECK(::listen(srv->listenFD, 4) == 0);
    std::atexit([] {
      ::unlink(server().shmPath.c_str());
      std::error_code ec;
      std::filesystem::remove_all(server().dir, ec);
    });
    return srv;
  }();
  return *s;
}

std::vector<std::vector<uint8_t>> datagrams(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> out;
  size_t at = 0;
  while (at < size && out.size() < 200) {
    size_t n = data[at] % 41;
    ++at;
    n = std::min(n, size - at);
    out.emplace_back(data + at, data + at + n);
    at += n;
  }
  return out;
}

// What the client should hand on for the messages after the reply.
std::vector<InputEvent> expectedEvents(const std::vector<std::vector<uint8_t>>& dgs) {
  std::vector<InputEvent> out;
  for (size_t i = 1; i < dgs.size(); ++i) {
    const auto& d = dgs[i];
    if (d.empty() || d[0] == kTerminate) break;
    if (d[0] != kInput) continue;
    if (out.size() < InputQueue::kCapacity) {
      out.push_back(ParseInput(std::span(d.data(), std::min(d.size(), kServerMessageSize))));
    }
  }
  return out;
}

// Accepts the client, reads its initialise request and sends the datagrams,
// then ends the connection.
void serve(int listenFD, const std::vector<std::vector<uint8_t>>& dgs) {
  int fd = ::accept4(listenFD, nullptr, nullptr, SOCK_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  uint8_t init[64];
  ssize_t n = ::recv(fd, init, sizeof init, 0);
  FUZZ_CHECK(n == static_cast<ssize_t>(kRequestSize) && init[0] == kInit);
  for (const auto& d : dgs) {
    // The client may have given up already (a bad reply): then the rest
    // has nowhere to go.
    if (::send(fd, d.data(), d.size(), MSG_NOSIGNAL) < 0) break;
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Server& srv = server();
  auto dgs = datagrams(data, size);
  if (dgs.empty()) return 0;
  auto& reply = dgs[0];
  if (reply.size() >= 12) {
    for (int i = 0; i < 4; ++i) reply[8 + i] = static_cast<uint8_t>(uint32_t(srv.shmNumber) >> (8 * i));
  }
  const ParsedInitReply announced = ParseInitReply(std::span(reply.data(), std::min(reply.size(), kServerMessageSize)));

  std::thread serverThread(serve, srv.listenFD, std::cref(dgs));
  auto client = Connect(1234, 3, srv.socketPath);
  if (reply.size() < kServerMessageSize) {
    FUZZ_CHECK(!client);
    FUZZ_CHECK(client.error().Text().starts_with("recv init response (n=" + std::to_string(reply.size()) + ")"));
  } else if (announced.Size <= 0 || announced.Size > kFileSize) {
    FUZZ_CHECK(!client);
    FUZZ_CHECK(client.error().Text().starts_with("mmap: "));
  } else {
    FUZZ_CHECK(client.has_value());
    Client& c = **client;
    FUZZ_CHECK(c.Shm.size() == static_cast<size_t>(announced.Size));
    // The server ends the connection after its last datagram, so the reader
    // always stops; a generous bound turns a hang into a failed check.
    FUZZ_CHECK(c.Terminated.Wait(20'000));
    std::vector<InputEvent> got;
    InputEvent e;
    while (c.Input.TryTake(&e)) got.push_back(e);
    FUZZ_CHECK(got == expectedEvents(dgs));
    FUZZ_CHECK(!c.Terminated.Close());
    c.Close();
    FUZZ_CHECK(c.Shm.empty());
  }
  serverThread.join();
  return 0;
}
