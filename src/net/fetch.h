// Downloads the user's shared Dropbox folder as one zip archive over HTTPS.
//
// The shared link is rewritten into a direct-download link ("dl=1") and
// fetched with a cookie store of its own, following redirects, with every
// host name resolved by our resolver (net/dnsfix.h) and the server checked
// against the installed trust roots (net/certs.h). A download is refused
// unless it ends in status 200 with a body that starts like a zip archive.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quorlin::net {

// The moment by which a caller wants an answer. It can be given from another
// thread's clock reading; nothing else is shared with the caller.
using Deadline = std::chrono::steady_clock::time_point;

// Bounds of one download. The defaults are the program's; tests shrink them.
struct Limits {
  // The whole exchange: every name lookup, connection, redirect and the body.
  std::chrono::milliseconds Total = std::chrono::seconds(180);
  // The body is cut at this length; the rest is never read.
  size_t MaxBytes = size_t{256} << 20;
};

// The direct-download form of a shared link: its query with "dl" set to the
// single value "1", all parameters sorted by name and percent-encoded; scheme,
// host, path and fragment as written. Fails with "dropbox_url is not a valid
// link" when the text is not a URL with a host (white space is not trimmed).
Result<std::string> ZipURL(std::string_view link);

// Downloads the archive behind a shared link. At most 10 redirects are
// followed on one connection pool and cookie store, which start empty and die
// with the call; a redirect's body is never read. Ends by the earlier of
// deadline and limits.Total.
// On success: the body (at most limits.MaxBytes bytes), which starts with "PK".
// On failure: ZipURL's error; libcurl's words for a transport failure
// (connection, TLS, time limit, too many redirects); "resolve HOST: ..." when
// a name does not resolve; "redirect to %q: not https" when an https answer
// sends the download to any other scheme; "Dropbox answered HTTP %d" for a final status other
// than 200; "Dropbox did not return a zip (got %s) - is the link still
// shared?" with the Content-Type when the body is not a zip.
// Safe to call from any thread; blocks that thread until it ends.
Result<std::string> Zip(Deadline deadline, std::string_view link, const Limits& limits = {});

}  // namespace quorlin::net
