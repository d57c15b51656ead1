// Zip against share_server.py, with names resolved by a local dnsmasq and
// the server's authority trusted through SSL_CERT_FILE (net_env.cpp).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include "net/dnsfix.h"
#include "net/fetch.h"
#include "net/net_env.h"

namespace quorlin::net {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

const std::string kArchive("PK\x03\x04quorlin test archive");

class Download : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new testing::TempDir;
    names = new testing::NameServer(
        testing::StartNameServer(*dir, {"/quorlin.test/127.0.0.1", "/nx.quorlin.test/"}));
    share = new testing::ShareServer(testing::StartShareServer(testing::Certificates()));
  }
  static void TearDownTestSuite() {
    delete share;
    delete names;
    delete dir;
  }
  void SetUp() override { dnsfix::Install({names->Address()}); }

  static std::string link(const std::string& path, const std::string& host = "share.quorlin.test") {
    return fmt::format("https://{}:{}{}", host, share->Port, path);
  }
  static Deadline soon() { return std::chrono::steady_clock::now() + 60s; }
  static std::string failure(const Result<std::string>& r) {
    EXPECT_FALSE(r.has_value()) << "downloaded " << r->size() << " bytes";
    return r ? "" : r.error().Text();
  }

  static inline testing::TempDir* dir = nullptr;
  static inline testing::NameServer* names = nullptr;
  static inline testing::ShareServer* share = nullptr;
};

TEST_F(Download, FollowsRedirectsAcrossHostsCarryingTheirCookies) {
  // share.quorlin.test sets a domain cookie and sends us to dl.quorlin.test,
  // which refuses without it, sets one of its own and redirects once more.
  auto got = Zip(soon(), link("/s/folder?dl=0"));
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(*got, kArchive);

  // The cookies lived only as long as that download.
  EXPECT_EQ(failure(Zip(soon(), link("/zip", "dl.quorlin.test"))), "Dropbox answered HTTP 403");
}

TEST_F(Download, FollowsAtMostTenRedirects) {
  auto ten = Zip(soon(), link("/hops/10"));
  ASSERT_TRUE(ten.has_value()) << ten.error().Text();
  EXPECT_EQ(*ten, kArchive);
  EXPECT_EQ(failure(Zip(soon(), link("/hops/11"))), "Maximum (10) redirects followed");
}

TEST_F(Download, ARedirectsBodyIsNeverRead) {
  // One body far past the size limit, one that stalls: both hops are left
  // as soon as their headers are in. Reading either would end in "Dropbox
  // answered HTTP 302" or at the time limit.
  Limits limits{.Total = 20s, .MaxBytes = 1000};
  for (const char* path : {"/moved-with-body/300000", "/moved-then-stall"}) {
    auto got = Zip(soon(), link(path), limits);
    ASSERT_TRUE(got.has_value()) << path << ": " << got.error().Text();
    EXPECT_EQ(*got, kArchive) << path;
  }
}

TEST_F(Download, ARedirectFromHttpsToPlainHttpIsRefused) {
  struct Case {
    const char* path;
    const char* to;  // the host of the plain link
  } cases[] = {{"/to-http", "share.quorlin.test"}, {"/to-http-later", "dl.quorlin.test"}};
  for (const auto& c : cases) {
    EXPECT_EQ(failure(Zip(soon(), link(c.path))),
              fmt::format("redirect to \"http://{}:{}/hops/0\": not https", c.to, share->Port))
        << c.path;
  }
}

TEST_F(Download, AnswersThatAreNotAnArchiveAreRefused) {
  struct Case {
    const char* path;
    std::string want;
  } cases[] = {
      {"/missing", "Dropbox answered HTTP 404"},
      {"/html", "Dropbox did not return a zip (got text/html; charset=utf-8) - is the link still shared?"},
      {"/p", "Dropbox did not return a zip (got application/octet-stream) - is the link still shared?"},
      {"/untyped", "Dropbox did not return a zip (got ) - is the link still shared?"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(Zip(soon(), link(c.path))), c.want) << c.path;

  // Only the first two bytes are checked; a cut archive fails later, in its reader.
  EXPECT_EQ(Zip(soon(), link("/pk")), std::string("PK"));
}

TEST_F(Download, TheBodyIsCutAtTheSizeLimit) {
  Limits small{.MaxBytes = 1000};
  struct Case {
    int size;
    size_t want;
  } cases[] = {{999, 999}, {1000, 1000}, {1001, 1000}, {300000, 1000}};
  for (const auto& c : cases) {
    auto got = Zip(soon(), link(fmt::format("/big/{}", c.size)), small);
    ASSERT_TRUE(got.has_value()) << c.size << ": " << got.error().Text();
    ASSERT_EQ(got->size(), c.want) << c.size;
    EXPECT_TRUE(got->starts_with("PK"));
    EXPECT_EQ(static_cast<unsigned char>(got->back()), (c.want - 3) % 251) << c.size;
  }
}

TEST_F(Download, ServersAreVerified) {
  std::string rogue = fmt::format("https://share.quorlin.test:{}/zip", share->RoguePort);
  EXPECT_THAT(failure(Zip(soon(), rogue)), HasSubstr("certificate"));
  // The trusted authority, but a name its certificate does not carry.
  EXPECT_THAT(failure(Zip(soon(), link("/zip", "other.quorlin.test"))), HasSubstr("other.quorlin.test"));
}

TEST_F(Download, AStalledServerEndsAtTheTimeLimitOrTheDeadline) {
  // libcurl's words depend on the stage the clock runs out in (on a busy
  // machine that may be the handshake): "timed out" or "timeout".
  auto timedOut = ::testing::ContainsRegex("[Tt]ime(d out|out)");
  EXPECT_THAT(failure(Zip(soon(), link("/stall"), {.Total = 1s})), timedOut);
  EXPECT_THAT(failure(Zip(std::chrono::steady_clock::now() + 1s, link("/stall"))), timedOut);
}

TEST_F(Download, NamesResolveOnlyThroughOurResolver) {
  EXPECT_EQ(failure(Zip(soon(), link("/zip", "nx.quorlin.test"))), "resolve nx.quorlin.test: Domain name not found");

  // A silent name server: the deadline ends the wait.
  int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);
  dnsfix::Install({fmt::format("127.0.0.1:{}", ntohs(a.sin_port))});
  EXPECT_EQ(failure(Zip(std::chrono::steady_clock::now() + 300ms, link("/zip"))),
            "resolve share.quorlin.test: Timeout while contacting DNS servers");
  close(silent);
}

TEST_F(Download, OnlyWebLinksAreFetched) {
  EXPECT_EQ(failure(Zip(soon(), " " + link("/zip"))), "dropbox_url is not a valid link");
  EXPECT_THAT(failure(Zip(soon(), "file://localhost/etc/passwd")), HasSubstr("not supported"));
  EXPECT_THAT(failure(Zip(soon(), "ftp://share.quorlin.test/x")), HasSubstr("not supported"));
}

}  // namespace
}  // namespace quorlin::net
