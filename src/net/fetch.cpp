// The download: one libcurl easy handle per call, so its cookie engine and
// connections start empty and die with the call. Redirects are followed here
// rather than by libcurl, so that every hop's host is resolved by our
// resolver and pinned on the handle before libcurl connects; libcurl is never
// allowed to resolve a name itself. A redirect is left as soon as its headers
// are in, so its body is never read, and one from https to plain http is
// refused.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/unicode.h"
#include "net/certs.h"
#include "net/dnsfix.h"
#include "net/fetch.h"

namespace quorlin::net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUserAgent = "Mozilla/5.0 (X11; Linux aarch64) quorlin-remarkable/1.0";
constexpr int kMaxRedirects = 10;

// Once per process and never undone: the process may exit while a download
// still runs on another thread.
CURLcode initCurl() {
  static const CURLcode rc = [] {
    OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
    return curl_global_init(CURL_GLOBAL_DEFAULT);
  }();
  return rc;
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isAddress(const std::string& host) {
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct EasyFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlText {
  void operator()(char* s) const { curl_free(s); }
};
using Text = std::unique_ptr<char, CurlText>;

// Where one hop goes, as libcurl itself will read the URL.
struct HopTarget {
  std::string scheme, host, port;
};

bool targetOf(const std::string& url, HopTarget* t) {
  std::unique_ptr<CURLU, UrlFree> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char *scheme = nullptr, *host = nullptr, *port = nullptr;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
  Text s(scheme);
  if (curl_url_get(u.get(), CURLUPART_HOST, &host, CURLU_PUNYCODE) != CURLUE_OK) return false;
  Text h(host);
  if (curl_url_get(u.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) != CURLUE_OK) return false;
  Text p(port);
  t->scheme = s.get();
  t->host = h.get();
  t->port = p.get();
  return true;
}

// The value of a header line "Name: value" when its name is name (any letter
// case), without the white space around it.
std::optional<std::string_view> headerValue(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return std::nullopt;
  for (size_t i = 0; i < name.size(); i++) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return std::nullopt;
  }
  line.remove_prefix(name.size() + 1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
  return line;
}

// Where a Location header sends a request for base, read the way libcurl
// reads it when it follows a redirect itself; empty when it cannot be read.
std::string resolveAgainst(const std::string& base, std::string_view location) {
  std::unique_ptr<CURLU, UrlFree> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return "";
  std::string loc(location);
  if (curl_url_set(u.get(), CURLUPART_URL, loc.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK) return "";
  char* out = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK) return "";
  Text owned(out);
  return out;
}

class Download {
 public:
  Download(Clock::time_point end, size_t maxBytes) : end_(end), maxBytes_(maxBytes) {}

  Result<std::string> Run(std::string url) {
    if (CURLcode rc = initCurl(); rc != CURLE_OK) return Fail(curl_easy_strerror(rc));
    easy_.reset(curl_easy_init());
    if (!easy_) return Fail(curl_easy_strerror(CURLE_FAILED_INIT));
    if (auto s = configure(); !s) return Fail(s.error());

    for (int redirects = 0;;) {
      if (auto s = hop(url); !s) return Fail(s.error());
      long status = 0;
      curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
      if (!next_.empty()) {
        // libcurl's own words for the same limit.
        if (redirects == kMaxRedirects) return Fail(fmt::format("Maximum ({}) redirects followed", kMaxRedirects));
        // Once on https, the archive never travels in clear text.
        HopTarget from, to;
        if (targetOf(url, &from) && from.scheme == "https" && (!targetOf(next_, &to) || to.scheme != "https"))
          return Fail(fmt::format("redirect to {}: not https", text::Quote(next_)));
        redirects++;
        url = std::move(next_);
        continue;
      }
      if (status != 200) return Fail(fmt::format("Dropbox answered HTTP {}", status));
      if (body_.size() >= 2 && body_.starts_with("PK")) return std::move(body_);
      char* type = nullptr;
      curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_TYPE, &type);
      return Fail(fmt::format("Dropbox did not return a zip (got {}) - is the link still shared?", type ? type : ""));
    }
  }

 private:
  template <class T>
  void set(CURLoption option, T value) {
    if (CURLcode rc = curl_easy_setopt(easy_.get(), option, value); rc != CURLE_OK && setupError_ == CURLE_OK)
      setupError_ = rc;
  }

  Status configure() {
    set(CURLOPT_ERRORBUFFER, errors_);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_USERAGENT, kUserAgent);
    set(CURLOPT_COOKIEFILE, "");  // an empty cookie store of this handle's own
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    // A proxy from the environment would take the request past our resolver
    // and to a host the user never named.
    set(CURLOPT_PROXY, "");
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_WRITEFUNCTION, &Download::onBody);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_HEADERFUNCTION, &Download::onHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_RESOLVER_START_FUNCTION, &Download::onResolve);
    set(CURLOPT_RESOLVER_START_DATA, this);
    if (X509_STORE* pool = certs::Installed()) {
      // libcurl loads no roots of its own; each TLS context gets the pool.
      set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
      set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
      set(CURLOPT_SSL_CTX_FUNCTION, &Download::onTLSContext);
      set(CURLOPT_SSL_CTX_DATA, pool);
    }
    if (setupError_ != CURLE_OK) return Fail(curl_easy_strerror(setupError_));
    return {};
  }

  // One request: resolve and pin the host, then let libcurl fetch the URL.
  Status hop(const std::string& url) {
    HopTarget t;
    curlMayResolve_ = false;
    // A URL libcurl cannot read, or a scheme it refuses, fails in perform
    // with libcurl's own words, before any name is looked up.
    if (targetOf(url, &t) && (t.scheme == "http" || t.scheme == "https")) {
      std::string bare = t.host;
      if (bare.size() >= 2 && bare.front() == '[') bare = bare.substr(1, bare.size() - 2);
      if (isAddress(bare)) {
        curlMayResolve_ = true;  // a literal needs no lookup; libcurl reads it itself
      } else {
        auto addrs = dnsfix::Resolve(t.host, end_);
        if (!addrs) return Fail(addrs.error());
        std::string entry = t.host + ":" + t.port + ":";
        for (size_t i = 0; i < addrs->size(); i++) {
          const std::string& a = (*addrs)[i];
          entry += i ? "," : "";
          entry += a.find(':') == std::string::npos ? a : "[" + a + "]";
        }
        pins_.emplace_back(curl_slist_append(nullptr, entry.c_str()));
        set(CURLOPT_RESOLVE, pins_.back().get());
      }
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<decltype(left)>(left, 1)));
    set(CURLOPT_URL, url.c_str());
    if (setupError_ != CURLE_OK) return Fail(curl_easy_strerror(setupError_));

    body_.clear();
    capped_ = false;
    location_.clear();
    next_.clear();
    current_ = url;
    errors_[0] = '\0';
    CURLcode rc = curl_easy_perform(easy_.get());
    if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && (capped_ || !next_.empty()))) return {};
    return Fail(errors_[0] != '\0' ? errors_ : curl_easy_strerror(rc));
  }

  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* d = static_cast<Download*>(self);
    size_t len = size * count;
    if (d->body_.empty()) {
      curl_off_t expected = -1;
      curl_easy_getinfo(d->easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
      if (expected > 0) d->body_.reserve(std::min(static_cast<size_t>(expected), d->maxBytes_));
    }
    size_t room = d->maxBytes_ - d->body_.size();
    if (len > room) {
      // The rest stays unread: the transfer stops here on purpose.
      d->body_.append(data, room);
      d->capped_ = true;
      return 0;
    }
    d->body_.append(data, len);
    return len;
  }

  // Called once per header line of every response, interim ones included.
  // At the empty line that ends a redirect's headers the hop is over: the
  // transfer stops there, so the redirect's body, of any length or none at
  // all, is never read.
  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto* d = static_cast<Download*>(self);
    size_t len = size * count;
    std::string_view line(data, len);
    if (line.starts_with("HTTP/")) {
      d->location_.clear();
    } else if (auto value = headerValue(line, "location")) {
      d->location_ = *value;
    } else if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(d->easy_.get(), CURLINFO_RESPONSE_CODE, &status);
      if (isRedirect(status) && !d->location_.empty()) {
        d->next_ = resolveAgainst(d->current_, d->location_);
        if (!d->next_.empty()) return 0;
      }
    }
    return len;
  }

  // libcurl about to look up a name itself: only IP literals may pass, a name
  // that was not pinned is refused.
  static int onResolve(void*, void*, void* self) { return static_cast<Download*>(self)->curlMayResolve_ ? 0 : 1; }

  static CURLcode onTLSContext(CURL*, void* context, void* pool) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), static_cast<X509_STORE*>(pool));
    return CURLE_OK;
  }

  Clock::time_point end_;
  size_t maxBytes_;
  std::unique_ptr<CURL, EasyFree> easy_;
  std::vector<std::unique_ptr<curl_slist, SlistFree>> pins_;
  char errors_[CURL_ERROR_SIZE] = {};
  CURLcode setupError_ = CURLE_OK;
  std::string body_;
  bool capped_ = false;
  std::string current_;   // the URL of the hop under way
  std::string location_;  // the Location header of the response under way
  std::string next_;      // where the hop's redirect leads; empty when it was no redirect
  bool curlMayResolve_ = false;
};

}  // namespace

Result<std::string> Zip(Deadline deadline, std::string_view link, const Limits& limits) {
  auto url = ZipURL(link);
  if (!url) return url;
  Download d(std::min(deadline, Clock::now() + limits.Total), limits.MaxBytes);
  return d.Run(std::move(*url));
}

}  // namespace quorlin::net
