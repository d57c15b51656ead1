// Rewriting a shared link into its direct-download form. The link is split
// along the generic URL syntax only as far as needed to find the host and the
// query; every other part is copied as the user wrote it.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/fetch.h"

namespace quorlin::net {
namespace {

constexpr const char* kInvalid = "dropbox_url is not a valid link";

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The scheme's length (without ':'), 0 when the text starts without one.
// A ':' in first place means a missing scheme, which makes no valid link.
std::optional<size_t> schemeLength(std::string_view s) {
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (isAlpha(c)) continue;
    if (isDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) return 0;
      continue;
    }
    if (c == ':') {
      if (i == 0) return std::nullopt;
      return i;
    }
    return 0;
  }
  return 0;
}

// The host part of an authority: [user@]host[:port]. Brackets hold an IPv6
// literal; a port is digits only; the name itself may not hold characters
// that have a role elsewhere in a URL.
bool validHost(std::string_view authority, bool* empty) {
  size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
    host = host.substr(0, close + 1);
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (!std::all_of(port.begin(), port.end(), isDigit)) return false;
  for (char c : host) {
    if (c == ' ' || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' ||
        c == '|' || c == '}')
      return false;
  }
  *empty = host.empty();
  return true;
}

std::optional<std::string> unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

void appendEscaped(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (isAlpha(c) || isDigit(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
}

// Parameters by name (byte order), each name's values in the order written.
// Empty pieces are skipped; a piece with a broken escape cannot be read and
// is dropped.
std::map<std::string, std::vector<std::string>> parseQuery(std::string_view q) {
  std::map<std::string, std::vector<std::string>> params;
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view piece = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    auto name = unescape(piece.substr(0, eq));
    auto value = unescape(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1));
    if (!name || !value) continue;
    params[*name].push_back(*value);
  }
  return params;
}

}  // namespace

Result<std::string> ZipURL(std::string_view link) {
  for (char c : link) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return Fail(kInvalid);
  }
  auto scheme = schemeLength(link);
  if (!scheme || *scheme == 0) return Fail(kInvalid);

  std::string_view rest = link.substr(*scheme + 1);
  std::optional<std::string_view> fragment;
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  std::string_view query;
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (!rest.starts_with("//")) return Fail(kInvalid);  // opaque ("mailto:x"): no host
  size_t slash = rest.find('/', 2);
  std::string_view authority = rest.substr(2, slash == std::string_view::npos ? std::string_view::npos : slash - 2);
  bool empty = true;
  if (!validHost(authority, &empty) || empty) return Fail(kInvalid);

  auto params = parseQuery(query);
  params["dl"] = {"1"};
  std::string out(link.substr(0, *scheme + 1));
  out += rest;
  out += '?';
  bool first = true;
  for (const auto& [name, values] : params) {
    for (const auto& value : values) {
      if (!first) out += '&';
      first = false;
      appendEscaped(out, name);
      out += '=';
      appendEscaped(out, value);
    }
  }
  if (fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

}  // namespace quorlin::net
