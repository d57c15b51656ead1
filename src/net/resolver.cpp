// Resolving names with c-ares, and the rotation over the installed servers.
//
// c-ares keeps its own idea of which server a query goes to; with a list
// installed it is handed placeholders, one per server, and our socket
// functions decide where each new connection really goes. A connected socket
// only hears from the server it was connected to, so answers are reported to
// c-ares as coming from the placeholder it asked for, which keeps its check
// that an answer comes from where the question went.
#include <ares.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "net/dnsfix.h"

namespace quorlin::net::dnsfix {
namespace {

using Clock = std::chrono::steady_clock;

// One server of the list as an address to connect to, or why it is not one.
struct Target {
  sockaddr_storage addr{};
  socklen_t len = 0;
  int err = 0;
};

// An installed list. Lists are never freed (a download may still read one
// while the process exits); each keeps the one before it reachable.
struct Config {
  std::vector<Target> targets;
  std::string placeholders;
  Settings settings;
  const Config* previous = nullptr;
};

std::atomic<const Config*> installed{nullptr};
// Successive connections to name servers start at successive servers.
std::atomic<int64_t> rotation{0};

Target parseTarget(const std::string& server) {
  Target t;
  t.err = EINVAL;
  size_t colon = server.rfind(':');
  if (colon == std::string::npos) return t;
  std::string host = server.substr(0, colon), port = server.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return t;
  int p = std::stoi(port);
  if (p < 1 || p > 65535) return t;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&t.addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&t.addr);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(p));
    t.len = sizeof(sockaddr_in);
  } else {
    std::string zone;
    if (size_t pct = host.find('%'); pct != std::string::npos) {
      zone = host.substr(pct + 1);
      host.resize(pct);
    }
    if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) != 1) return t;
    if (!zone.empty()) {
      v6->sin6_scope_id = if_nametoindex(zone.c_str());
      if (v6->sin6_scope_id == 0) return t;
    }
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(p));
    t.len = sizeof(sockaddr_in6);
  }
  t.err = 0;
  return t;
}

// One resolution: its deadline and what c-ares asked each socket to reach.
struct Lookup {
  const Config* config = nullptr;
  Clock::time_point deadline;
  std::map<ares_socket_t, sockaddr_storage> wanted;
  bool done = false;
  int status = ARES_SUCCESS;
  std::vector<std::string> addresses;
};

int msUntil(Clock::time_point t, std::chrono::milliseconds cap) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now());
  return static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), cap).count());
}

// Opens a socket of the given type to t within the limit; the socket, or -1
// with errno set.
int connectTo(const Target& t, int type, const Lookup& l) {
  if (t.err != 0) {
    errno = t.err;
    return -1;
  }
  int s = socket(t.addr.ss_family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  int err = 0;
  if (connect(s, reinterpret_cast<const sockaddr*>(&t.addr), t.len) != 0) {
    err = errno;
    if (err == EINPROGRESS) {
      auto limit = std::min(l.deadline, Clock::now() + l.config->settings.DialLimit);
      pollfd p{s, POLLOUT, 0};
      int n;
      do {
        n = poll(&p, 1, msUntil(limit, std::chrono::hours(1)));
      } while (n < 0 && errno == EINTR);
      socklen_t len = sizeof err;
      if (n == 0) {
        err = ETIMEDOUT;
      } else if (n < 0 || getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
        err = errno;
      }
    }
  }
  if (err != 0) {
    close(s);
    errno = err;
    return -1;
  }
  if (type == SOCK_STREAM) {
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return s;
}

// The dial: ignores where c-ares wanted to go and tries every installed
// server once, starting at the next one of the rotation.
int dial(ares_socket_t fd, const sockaddr* addr, ares_socklen_t len, void* data) {
  auto* l = static_cast<Lookup*>(data);
  sockaddr_storage want{};
  std::memcpy(&want, addr, std::min<size_t>(len, sizeof want));
  l->wanted[fd] = want;

  int type = SOCK_DGRAM;
  socklen_t tlen = sizeof type;
  getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &tlen);

  const auto& targets = l->config->targets;
  auto n = static_cast<int64_t>(targets.size());
  int64_t start = ((rotation.fetch_add(1) % n) + n) % n;
  int firstErr = 0;
  for (int64_t i = 0; i < n; i++) {
    int s = connectTo(targets[static_cast<size_t>((start + i) % n)], type, *l);
    if (s >= 0) {
      // The socket number c-ares knows now stands for the new connection.
      int rc = dup3(s, fd, O_CLOEXEC);
      int err = errno;
      close(s);
      if (rc < 0) {
        errno = err;
        return -1;
      }
      return 0;
    }
    if (firstErr == 0) firstErr = errno;
  }
  errno = firstErr;
  return -1;
}

ares_socket_t openSocket(int family, int type, int protocol, void*) {
  return socket(family, type | SOCK_CLOEXEC, protocol);
}

int closeSocket(ares_socket_t fd, void* data) {
  static_cast<Lookup*>(data)->wanted.erase(fd);
  return close(fd);
}

ares_ssize_t receive(ares_socket_t fd, void* buf, size_t len, int flags, sockaddr* from, ares_socklen_t* fromLen,
                     void* data) {
  ssize_t n = recv(fd, buf, len, flags);
  if (n >= 0 && from != nullptr && fromLen != nullptr) {
    auto* l = static_cast<Lookup*>(data);
    auto it = l->wanted.find(fd);
    if (it != l->wanted.end()) {
      socklen_t size = it->second.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
      std::memcpy(from, &it->second, std::min<socklen_t>(size, *fromLen));
      *fromLen = size;
    }
  }
  return n;
}

ares_ssize_t sendVector(ares_socket_t fd, const iovec* iov, int count, void*) {
  msghdr m{};
  m.msg_iov = const_cast<iovec*>(iov);
  m.msg_iovlen = static_cast<size_t>(count);
  ssize_t n = sendmsg(fd, &m, MSG_NOSIGNAL);
  // On a UDP socket a refusal reported here belongs to an earlier datagram.
  // Taken by this send it would never reach the read that waits for that
  // datagram's answer, which would then wait for a time-out instead of
  // moving on to the next server; so this datagram goes out after all, and
  // its own refusal reaches the read.
  if (n < 0 && errno == ECONNREFUSED) n = sendmsg(fd, &m, MSG_NOSIGNAL);
  return n;
}

const ares_socket_functions kSocketFunctions = {openSocket, closeSocket, dial, receive, sendVector};

void onAnswer(void* arg, int status, int, ares_addrinfo* result) {
  auto* l = static_cast<Lookup*>(arg);
  l->done = true;
  l->status = status;
  if (result == nullptr) return;
  for (const ares_addrinfo_node* n = result->nodes; n != nullptr; n = n->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* a = nullptr;
    if (n->ai_family == AF_INET) a = &reinterpret_cast<const sockaddr_in*>(n->ai_addr)->sin_addr;
    if (n->ai_family == AF_INET6) a = &reinterpret_cast<const sockaddr_in6*>(n->ai_addr)->sin6_addr;
    if (a == nullptr || inet_ntop(n->ai_family, a, text, sizeof text) == nullptr) continue;
    if (std::find(l->addresses.begin(), l->addresses.end(), text) == l->addresses.end()) l->addresses.emplace_back(text);
  }
  ares_freeaddrinfo(result);
}

void initAres() {
  static std::once_flag once;
  std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

// Runs the channel until the lookup ends or the deadline passes.
void run(ares_channel channel, Lookup& l) {
  while (!l.done) {
    if (Clock::now() >= l.deadline) {
      ares_cancel(channel);
      l.status = ARES_ETIMEOUT;
      return;
    }
    ares_socket_t socks[ARES_GETSOCK_MAXNUM];
    int mask = ares_getsock(channel, socks, ARES_GETSOCK_MAXNUM);
    std::vector<pollfd> fds;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; i++) {
      short events = 0;
      if (ARES_GETSOCK_READABLE(mask, i)) events |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(mask, i)) events |= POLLOUT;
      if (events != 0) fds.push_back({socks[i], events, 0});
    }
    int left = msUntil(l.deadline, std::chrono::hours(1));
    timeval max{left / 1000, (left % 1000) * 1000}, buf{};
    timeval* tv = ares_timeout(channel, &max, &buf);
    int wait = static_cast<int>(tv->tv_sec * 1000 + (tv->tv_usec + 999) / 1000);
    int n = poll(fds.data(), fds.size(), wait);
    if (n < 0 && errno != EINTR) {
      ares_cancel(channel);
      return;
    }
    bool any = false;
    for (const auto& p : fds) {
      if (p.revents == 0) continue;
      any = true;
      bool readable = (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      bool writable = (p.revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
      ares_process_fd(channel, readable ? p.fd : ARES_SOCKET_BAD, writable ? p.fd : ARES_SOCKET_BAD);
    }
    if (!any) ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
  }
}

}  // namespace

void Install(std::vector<std::string> list, Settings settings) {
  if (list.empty()) return;
  auto* c = new Config;
  c->settings = settings;
  for (size_t i = 0; i < list.size(); i++) {
    c->targets.push_back(parseTarget(list[i]));
    // Loopback placeholders, so nothing could leave the machine even if a
    // connection were ever made without our dial.
    c->placeholders += fmt::format("{}127.0.0.1:{}", i == 0 ? "" : ",", i + 1);
  }
  c->previous = installed.load();
  installed.store(c);
}

Result<std::vector<std::string>> Resolve(std::string_view host, Clock::time_point deadline) {
  initAres();
  auto fail = [&](int status) { return Fail(Error(ares_strerror(status)).Wrap("resolve " + std::string(host))); };
  if (host.empty() || host.find('\0') != std::string_view::npos) return fail(ARES_EBADNAME);

  Lookup l;
  l.config = installed.load();
  l.deadline = deadline;
  ares_options options{};
  int mask = 0;
  if (l.config != nullptr && l.config->settings.TCP) {
    options.flags = ARES_FLAG_USEVC;
    mask |= ARES_OPT_FLAGS;
  }
  ares_channel channel = nullptr;
  if (int rc = ares_init_options(&channel, &options, mask); rc != ARES_SUCCESS) return fail(rc);
  if (l.config != nullptr) {
    if (int rc = ares_set_servers_ports_csv(channel, l.config->placeholders.c_str()); rc != ARES_SUCCESS) {
      ares_destroy(channel);
      return fail(rc);
    }
    ares_set_socket_functions(channel, &kSocketFunctions, &l);
  }
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Sorting would probe each answer with a connected socket of its own, and
  // those connections must not pass through the dial.
  hints.ai_flags = ARES_AI_NOSORT;
  std::string name(host);
  ares_getaddrinfo(channel, name.c_str(), nullptr, &hints, onAnswer, &l);
  run(channel, l);
  int status = l.status;
  ares_destroy(channel);
  if (status != ARES_SUCCESS) return fail(status);
  if (l.addresses.empty()) return fail(ARES_ENODATA);
  return l.addresses;
}

}  // namespace quorlin::net::dnsfix
