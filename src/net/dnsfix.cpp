// Which name servers to use: QUORLIN_DNS (or the built-in fallbacks) first,
// then the system's own from resolv.conf.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/unicode.h"
#include "net/dnsfix.h"

namespace quorlin::net::dnsfix {
namespace {

// Used only when QUORLIN_DNS is unset or blank; the resolv.conf servers are still appended after
// them.
const char* const kFallback[] = {"1.1.1.1:53", "9.9.9.9:53"};

// resolv.conf is a few lines; anything this long is not one.
constexpr size_t kMaxResolvConf = 16 << 20;
// A longer line stops the whole scan, but the servers found before it are kept.
constexpr size_t kMaxLine = 64 << 10;

// True when s is "host:port" with a host without colons, or "[host]:port".
// The port may be any text; only the shape is checked here.
bool hasPort(std::string_view s) {
  // The last colon splits host from port. For example, "[::1]:53" gives host "[::1]" and port
  // "53", while a bare "::1" leaves a host containing a colon, so it is rejected.
  size_t colon = s.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = s.substr(0, colon), port = s.substr(colon + 1);
  if (port.find_first_of("[]") != std::string_view::npos) return false;
  if (host.starts_with('[')) {
    // Exactly one bracket pair, at both ends, so "[a]b]" fails.
    return host.ends_with(']') && host.find_first_of("[]", 1) == host.size() - 1;
  }
  return host.find_first_of(":[]") == std::string_view::npos;
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  // Newline is left out because callers pass text that is already cut into lines.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (i < line.size()) {
    while (i < line.size() && space(line[i])) i++;
    size_t start = i;
    while (i < line.size() && !space(line[i])) i++;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Each added entry is searched too, so duplicates inside more are dropped as well, and the first
// occurrence keeps its place.
void appendNew(std::vector<std::string>& list, const std::vector<std::string>& more) {
  for (const auto& s : more) {
    if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
  }
}

}  // namespace

std::string withPort(std::string_view s) {
  if (s.empty()) return {};
  if (hasPort(s)) return std::string(s);
  if (s.find(':') == std::string_view::npos) return std::string(s) + ":53";
  // An IPv6 address already in brackets only lacks its port.
  if (s.starts_with('[') && s.ends_with(']')) return std::string(s) + ":53";
  return "[" + std::string(s) + "]:53";
}

std::vector<std::string> systemServers(const std::string& resolvConf) {
  std::vector<std::string> out;
  auto text = file::Read(resolvConf, kMaxResolvConf);
  if (!text) return out;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (line.size() > kMaxLine) break;
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    // A comment may start anywhere on the line, marked by either # or ;.
    if (size_t cut = line.find_first_of("#;"); cut != std::string_view::npos) line = line.substr(0, cut);
    auto w = words(line);
    // Only the first address word counts; any later words on the line are ignored.
    if (w.size() < 2 || w[0] != "nameserver") continue;
    if (std::string s = withPort(w[1]); !s.empty()) out.push_back(std::move(s));
  }
  return out;
}

std::vector<std::string> servers(const char* quorlinDNS, const std::string& resolvConf) {
  std::string_view v = text::Trim(quorlinDNS ? quorlinDNS : "");
  // This returns before resolv.conf is read, so Install sees an empty list and overrides nothing.
  if (text::EqualFold(v, "system")) return {};
  std::vector<std::string> list;
  if (!v.empty()) {
    while (true) {
      size_t comma = v.find(',');
      if (std::string s = withPort(text::Trim(v.substr(0, comma))); !s.empty()) list.push_back(std::move(s));
      if (comma == std::string_view::npos) break;
      v = v.substr(comma + 1);
    }
  } else {
    list.assign(std::begin(kFallback), std::end(kFallback));
  }
  // Only resolv.conf entries are deduplicated against the list; repeats within QUORLIN_DNS stay.
  appendNew(list, systemServers(resolvConf));
  return list;
}

std::vector<std::string> servers() { return servers(std::getenv("QUORLIN_DNS"), kResolvConf); }

void Install() { Install(servers()); }

}  // namespace quorlin::net::dnsfix
