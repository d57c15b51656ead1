// The roots HTTPS servers are verified against: the system's own (OpenSSL's
// usual places, SSL_CERT_FILE and SSL_CERT_DIR when set) plus Mozilla's root
// store built into the program, so a tablet with a stale or missing system
// store still verifies. Verification itself is never turned off.
#pragma once

#include <openssl/types.h>

#include <string_view>

namespace quorlin::net::certs {

// The pool, built on the first call (once, whichever thread comes first) and
// kept for the life of the process; later calls return the same store. A
// system store that cannot be read leaves only the built-in roots. Never null.
X509_STORE* Pool();

// Makes every later download verify servers against Pool() (builds it now).
void Install();
// Pool() after Install, else null (downloads then keep libcurl's own roots).
X509_STORE* Installed();

// Adds each "BEGIN CERTIFICATE" block of pem to store; returns how many were
// added. A block that does not parse is skipped; the others still count.
int AddCertificates(X509_STORE* store, std::string_view pem);

}  // namespace quorlin::net::certs
