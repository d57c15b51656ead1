// What the network tests of one process share: the test authorities,
// trusted through SSL_CERT_FILE before the trust-root pool is first built,
// and a resolver that can only reach 127.0.0.1.
#pragma once

#include "net/local_servers.h"

namespace quorlin::net::testing {

// The directory made by MakeCertificates, on the first call; the trust roots
// are then installed with ca.pem as the only system root.
const TempDir& Certificates();

}  // namespace quorlin::net::testing
