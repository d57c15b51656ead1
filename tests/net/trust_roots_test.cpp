#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "net/certs.h"
#include "net/net_env.h"

namespace quorlin::net::certs {
namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using Store = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;

// Whether the certificate in pemFile verifies against store.
bool verifies(X509_STORE* store, const std::string& pemFile) {
  std::string pem = readText(pemFile);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  if (!cert) {
    ADD_FAILURE() << "cannot read " << pemFile;
    return false;
  }
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
  X509_STORE_CTX_init(ctx.get(), store, cert.get(), nullptr);
  return X509_verify_cert(ctx.get()) == 1;
}

TEST(TrustRoots, AddCertificatesSkipsBlocksThatDoNotParse) {
  const auto& dir = testing::Certificates();
  std::string ca = readText(dir.File("ca.pem")), rogue = readText(dir.File("rogue-ca.pem"));
  std::string broken = ca;
  broken.replace(broken.find('\n') + 10, 8, "!!!!!!!!");
  std::string unterminated = rogue.substr(0, rogue.find("-----END"));
  struct Case {
    std::string name, pem;
    int added;
    bool caTrusted, rogueTrusted;
  } cases[] = {
      {"empty", "", 0, false, false},
      {"no certificate", "just some text\n", 0, false, false},
      {"one", ca, 1, true, false},
      {"text around two", "# roots\n" + ca + "\ncomment\n" + rogue + "trailer", 2, true, true},
      {"broken first", broken + rogue, 1, false, true},
      {"unterminated last", ca + unterminated, 1, true, false},
  };
  for (const auto& c : cases) {
    Store store(X509_STORE_new(), X509_STORE_free);
    EXPECT_EQ(AddCertificates(store.get(), c.pem), c.added) << c.name;
    EXPECT_EQ(verifies(store.get(), dir.File("server.pem")), c.caTrusted) << c.name;
    EXPECT_EQ(verifies(store.get(), dir.File("rogue.pem")), c.rogueTrusted) << c.name;
  }
}

TEST(TrustRoots, PoolHoldsTheSystemRootsAndTheBuiltInOnes) {
  const auto& dir = testing::Certificates();  // before the pool is built
  X509_STORE* pool = Pool();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(Pool(), pool);
  EXPECT_EQ(Installed(), pool);

  // SSL_CERT_FILE names only the test authority, so the roots of Mozilla's
  // store can only come from the copy built into the program.
  EXPECT_TRUE(verifies(pool, dir.File("server.pem")));
  EXPECT_TRUE(verifies(pool, std::string(QUORLIN_MOZILLA_ROOTS) + "/ISRG_Root_X1.crt"));
  EXPECT_TRUE(verifies(pool, std::string(QUORLIN_MOZILLA_ROOTS) + "/DigiCert_Global_Root_G2.crt"));
  EXPECT_FALSE(verifies(pool, dir.File("rogue.pem")));
}

}  // namespace
}  // namespace quorlin::net::certs
