// What every network test process shares: the test authorities (trusted
// through SSL_CERT_FILE before the trust-root pool is first built) and a
// resolver that can only reach 127.0.0.1.
#pragma once

#include "net/local_servers.h"

namespace quorlin::net::testing {

// The directory made by MakeCertificates for this process.
const TempDir& Certificates();

}  // namespace quorlin::net::testing
