// The trust-root pool: OpenSSL's default places for the system's roots, then
// the Mozilla roots built into the program.
#include "net/certs.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <atomic>
#include <memory>

extern "C" const unsigned char quorlin_mozilla_roots[];
extern "C" const unsigned char quorlin_mozilla_roots_end[];

namespace quorlin::net::certs {
namespace {

std::atomic<X509_STORE*> installed{nullptr};

X509_STORE* build() {
  // No clean-up at exit: a download may still be verifying a server while
  // the process ends.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
  X509_STORE* store = X509_STORE_new();
  // The system's file and directory, from SSL_CERT_FILE and SSL_CERT_DIR when
  // set. Missing ones only leave the pool smaller.
  X509_STORE_set_default_paths(store);
  ERR_clear_error();
  AddCertificates(store, std::string_view(reinterpret_cast<const char*>(quorlin_mozilla_roots),
                                          static_cast<size_t>(quorlin_mozilla_roots_end - quorlin_mozilla_roots)));
  return store;
}

}  // namespace

X509_STORE* Pool() {
  static X509_STORE* const pool = build();
  return pool;
}

void Install() { installed.store(Pool()); }

X509_STORE* Installed() { return installed.load(); }

int AddCertificates(X509_STORE* store, std::string_view pem) {
  static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  int added = 0;
  size_t pos = 0;
  while ((pos = pem.find(kBegin, pos)) != std::string_view::npos) {
    size_t end = pem.find(kEnd, pos + kBegin.size());
    if (end == std::string_view::npos) break;
    end += kEnd.size();
    std::string_view block = pem.substr(pos, end - pos);
    pos = end;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(block.data(), static_cast<int>(block.size())),
                                                  BIO_free);
    if (!bio) continue;
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                     X509_free);
    if (cert && X509_STORE_add_cert(store, cert.get()) == 1) added++;
  }
  ERR_clear_error();
  return added;
}

}  // namespace quorlin::net::certs
