#include "net/net_env.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>

#include "net/certs.h"
#include "net/dnsfix.h"

namespace quorlin::net::testing {
namespace {

TempDir* certificates = nullptr;

class NetEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Until a test installs its own servers, names go to a closed loopback
    // port: never to the machine's or the built-in public servers.
    dnsfix::Install({"127.0.0.1:" + std::to_string(FreePort(SOCK_DGRAM))});
  }
  void TearDown() override {
    delete certificates;
    certificates = nullptr;
  }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new NetEnvironment);

}  // namespace

const TempDir& Certificates() {
  if (certificates == nullptr) {
    certificates = new TempDir;
    EXPECT_TRUE(MakeCertificates(*certificates)) << "openssl failed; see " << certificates->File("openssl.log");
    std::filesystem::create_directory(certificates->File("no-roots"));
    setenv("SSL_CERT_FILE", certificates->File("ca.pem").c_str(), 1);
    setenv("SSL_CERT_DIR", certificates->File("no-roots").c_str(), 1);
    certs::Install();
  }
  return *certificates;
}

}  // namespace quorlin::net::testing
