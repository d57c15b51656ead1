// The resolver against dnsmasq instances on 127.0.0.1. Each server answers
// rot.quorlin.test with addresses of its own (IPv4 and IPv6, so that no
// query of a resolution is refused and sent on to another server), so an
// answer tells which server gave it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "net/dnsfix.h"
#include "net/local_servers.h"

namespace quorlin::net::dnsfix {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

auto soon() { return std::chrono::steady_clock::now() + 30s; }

// A bound socket that never answers: a name server that is up but silent.
struct Silent {
  int fd;
  uint16_t port;
  Silent(int type) : fd(socket(AF_INET, type | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Silent() { close(fd); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
};

class Resolve : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new testing::TempDir;
    for (int i = 0; i < 3; i++) {
      servers[i] = new testing::NameServer(testing::StartNameServer(
          *dir, {"/rot.quorlin.test/127.0.0." + std::to_string(i + 2), "/rot.quorlin.test/fd00::" + std::to_string(i + 2),
                 "/nx.quorlin.test/"}));
    }
  }
  static void TearDownTestSuite() {
    for (auto*& s : servers) {
      delete s;
      s = nullptr;
    }
    delete dir;
  }

  // Which of servers[] answered, -1 on failure.
  static int answeredBy() {
    auto got = dnsfix::Resolve("rot.quorlin.test", soon());
    if (!got) {
      ADD_FAILURE() << got.error().Text();
      return -1;
    }
    for (int i = 0; i < 3; i++) {
      std::string n = std::to_string(i + 2);
      if (std::ranges::find(*got, "127.0.0." + n) != got->end()) {
        EXPECT_THAT(*got, ::testing::UnorderedElementsAre("127.0.0." + n, "fd00::" + n));
        return i;
      }
    }
    ADD_FAILURE() << "unexpected answer " << ::testing::PrintToString(*got);
    return -1;
  }

  static std::string dead() { return "127.0.0.1:" + std::to_string(testing::FreePort(SOCK_DGRAM)); }

  static inline testing::TempDir* dir = nullptr;
  static inline testing::NameServer* servers[3] = {};
};

TEST_F(Resolve, EachNewConnectionStartsAtTheNextServer) {
  Install({servers[0]->Address(), servers[1]->Address(), servers[2]->Address()});
  int first = answeredBy();
  ASSERT_GE(first, 0);
  for (int i = 1; i <= 4; i++) EXPECT_EQ(answeredBy(), (first + i) % 3) << "resolution " << i;
}

TEST_F(Resolve, ADeadServerPassesTheQueryToTheNextOne) {
  // Server 1 is not in the list; the dead one stands in its place.
  Install({servers[0]->Address(), dead(), servers[2]->Address()});
  int previous = answeredBy();
  ASSERT_GE(previous, 0);
  for (int i = 0; i < 4; i++) {
    int now = answeredBy();
    // After server 0 the rotation reaches the dead server and moves on to 2;
    // after 2 it wraps to 0.
    EXPECT_EQ(now, previous == 0 ? 2 : 0);
    previous = now;
  }
}

TEST_F(Resolve, FailuresNameTheHost) {
  Install({servers[0]->Address()});
  auto nx = dnsfix::Resolve("nx.quorlin.test", soon());
  ASSERT_FALSE(nx.has_value());
  EXPECT_EQ(nx.error().Text(), "resolve nx.quorlin.test: Domain name not found");

  Install({dead(), dead()});
  auto unreachable = dnsfix::Resolve("rot.quorlin.test", soon());
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_THAT(unreachable.error().Text(), StartsWith("resolve rot.quorlin.test: "));

  Install({"not-an-address:53"});
  auto bad = dnsfix::Resolve("rot.quorlin.test", soon());
  ASSERT_FALSE(bad.has_value());
  EXPECT_THAT(bad.error().Text(), StartsWith("resolve rot.quorlin.test: "));
}

TEST_F(Resolve, TheDeadlineEndsAWaitForASilentServer) {
  Silent silent(SOCK_DGRAM);
  Install({silent.Address()});
  auto got = dnsfix::Resolve("rot.quorlin.test", std::chrono::steady_clock::now() + 300ms);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), "resolve rot.quorlin.test: Timeout while contacting DNS servers");

  got = dnsfix::Resolve("rot.quorlin.test", std::chrono::steady_clock::now() - 1s);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), "resolve rot.quorlin.test: Timeout while contacting DNS servers");
}

TEST_F(Resolve, AServerThatNeverAcceptsCostsOnlyTheDialLimit) {
  // A listener whose queue is full drops further connection attempts, so a
  // connection to it neither opens nor fails.
  Silent full(SOCK_STREAM);
  ASSERT_EQ(listen(full.fd, 0), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 3; i++) {
    int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(full.port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(c);
  }
  Install({full.Address(), servers[1]->Address()}, {.DialLimit = 200ms, .TCP = true});
  // Two resolutions: the rotation makes one of them start at the full server.
  for (int i = 0; i < 2; i++) {
    auto got = dnsfix::Resolve("rot.quorlin.test", soon());
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_THAT(*got, ::testing::UnorderedElementsAre("127.0.0.3", "fd00::3"));
  }
  for (int c : fillers) close(c);
}

TEST_F(Resolve, AddressesNeedNoServer) {
  Install({dead()});
  EXPECT_EQ(dnsfix::Resolve("192.0.2.10", soon()), (std::vector<std::string>{"192.0.2.10"}));
  EXPECT_EQ(dnsfix::Resolve("2001:db8::a", soon()), (std::vector<std::string>{"2001:db8::a"}));
}

}  // namespace
}  // namespace quorlin::net::dnsfix
