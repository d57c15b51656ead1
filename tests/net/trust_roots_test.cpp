/*
 * Tests of the trust roots in net/certs: how AddCertificates takes PEM text into a store, what
 * Pool holds once built, and how certificate dates beyond the 32-bit range are compared. Each
 * check builds an X509_STORE and asks OpenSSL whether one certificate verifies against it, through
 * the verifies helper. The authorities come from Certificates(), which has to run before Pool is
 * first built, because it points SSL_CERT_FILE at the test authority and installs the pool.
 */
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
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

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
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
  // The BIO reads straight from pem's buffer, so pem is declared first and outlives it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  // Only the first certificate in the file is read.
  std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  if (!cert) {
    ADD_FAILURE() << "cannot read " << pemFile;
    return false;
  }
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
  // No untrusted chain is passed, so the certificate verifies only when a root in store issued it
  // or it is such a root itself.
  X509_STORE_CTX_init(ctx.get(), store, cert.get(), nullptr);
  // Any other return, an error included, counts as not verifying.
  return X509_verify_cert(ctx.get()) == 1;
}

TEST(TrustRoots, AddCertificatesSkipsBlocksThatDoNotParse) {
  const auto& dir = testing::Certificates();
  std::string ca = readText(dir.File("ca.pem")), rogue = readText(dir.File("rogue-ca.pem"));
  std::string broken = ca;
  // Eight characters of the base64 body, ten into the first line after the BEGIN line, are
  // overwritten, so that block no longer decodes.
  broken.replace(broken.find('\n') + 10, 8, "!!!!!!!!");
  // Everything from the END line on is cut, leaving a last block with no end marker.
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
    // server.pem was issued by ca.pem and rogue.pem by the other authority, so the two checks that
    // follow show which roots were added.
    EXPECT_EQ(AddCertificates(store.get(), c.pem), c.added) << c.name;
    EXPECT_EQ(verifies(store.get(), dir.File("server.pem")), c.caTrusted) << c.name;
    EXPECT_EQ(verifies(store.get(), dir.File("rogue.pem")), c.rogueTrusted) << c.name;
  }
}

TEST(TrustRoots, PoolHoldsTheSystemRootsAndTheBuiltInOnes) {
  // Certificates() has to run first: it sets SSL_CERT_FILE and installs the pool before Pool reads
  // the system roots.
  const auto& dir = testing::Certificates();  // before the pool is built
  X509_STORE* pool = Pool();
  ASSERT_NE(pool, nullptr);
  // Later calls return the same store, and Installed reports that store too.
  EXPECT_EQ(Pool(), pool);
  EXPECT_EQ(Installed(), pool);

  // SSL_CERT_FILE names only the test authority, so the roots of Mozilla's
  // store can only come from the copy built into the program.
  EXPECT_TRUE(verifies(pool, dir.File("server.pem")));
  // These root files are self-signed, so each one verifies only if that same root is in the pool.
  EXPECT_TRUE(verifies(pool, std::string(QUORLIN_MOZILLA_ROOTS) + "/ISRG_Root_X1.crt"));
  EXPECT_TRUE(verifies(pool, std::string(QUORLIN_MOZILLA_ROOTS) + "/DigiCert_Global_Root_G2.crt"));
  // The rogue authority was never installed anywhere, so its server certificate must fail.
  EXPECT_FALSE(verifies(pool, dir.File("rogue.pem")));
}

// Certificate dates past 2038 are compared as they are, on a 32-bit build
// too: a root valid from 2039 to 2041 is not yet valid in 2038, valid in
// 2040 and expired in 2042.
TEST(TrustRoots, DatesPast2038AreCheckedWhole) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  ASSERT_NE(key, nullptr);
  std::unique_ptr<X509, decltype(&X509_free)> root(X509_new(), X509_free);
  X509_set_version(root.get(), X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(root.get()), 2039);
  X509_NAME* name = X509_get_subject_name(root.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Later Root"), -1, -1, 0);
  // The issuer is the subject, so the root signs itself with its own key below.
  X509_set_issuer_name(root.get(), name);
  ASSERT_EQ(ASN1_TIME_set_string(X509_getm_notBefore(root.get()), "20390101000000Z"), 1);
  ASSERT_EQ(ASN1_TIME_set_string(X509_getm_notAfter(root.get()), "20410101000000Z"), 1);
  X509_set_pubkey(root.get(), key.get());
  ASSERT_GT(X509_sign(root.get(), key.get(), EVP_sha256()), 0);
  Store store(X509_STORE_new(), X509_STORE_free);
  // The root is both the certificate checked and the only trust anchor, so only its dates can make
  // the check fail.
  X509_STORE_add_cert(store.get(), root.get());

  auto checkedAt = [&](time_t when) {
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    X509_STORE_CTX_init(ctx.get(), store.get(), root.get(), nullptr);
    // The check is made at the given moment instead of the current time.
    X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(ctx.get()), when);
    // The result is left unused; the error code recorded in ctx tells which date check failed.
    X509_verify_cert(ctx.get());
    return X509_STORE_CTX_get_error(ctx.get());
  };
  // The seconds used below are past the 32-bit range, so this test only builds where time_t has 64
  // bits.
  static_assert(sizeof(time_t) == 8);
  EXPECT_EQ(checkedAt(2161036800), X509_V_ERR_CERT_NOT_YET_VALID);  // 2038-06-25
  EXPECT_EQ(checkedAt(2208988800), X509_V_OK);                      // 2040-01-01
  EXPECT_EQ(checkedAt(2272147200), X509_V_ERR_CERT_HAS_EXPIRED);    // 2042-01-01
}

}  // namespace
}  // namespace quorlin::net::certs
