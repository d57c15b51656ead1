// Name resolution for the downloads, independent of the C library's resolver
// (which a static executable must not use) and of the tablet's name servers.
//
// Names are resolved with c-ares. After Install with a non-empty server list,
// every connection c-ares opens to a name server goes instead to the next
// server of that list in a process-wide rotation; each server is tried once,
// with a connection time limit, until one opens. Without an installed list
// c-ares runs on its own configuration (/etc/resolv.conf, /etc/hosts).
// c-ares keeps its other behaviour either way: the hosts file, search
// domains, time-outs and attempts.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quorlin::net::dnsfix {

inline constexpr const char* kResolvConf = "/etc/resolv.conf";

// One server text with a port: "" stays ""; "host:port" and "[v6]:port" come
// back unchanged; a text without ":" gets ":53"; a bare IPv6 address becomes
// "[addr]:53".
std::string withPort(std::string_view server);

// The "nameserver" entries of a resolv.conf file, through withPort, in file
// order. A file that cannot be opened gives an empty list.
std::vector<std::string> systemServers(const std::string& resolvConf = kResolvConf);

// The list to install: the servers of quorlinDNS (the QUORLIN_DNS value, null
// when unset) or, when it is empty, the built-in fallbacks 1.1.1.1:53 and
// 9.9.9.9:53; then the servers of resolvConf that are not listed yet.
// "system" in any letter case gives an empty list: nothing is overridden.
std::vector<std::string> servers(const char* quorlinDNS, const std::string& resolvConf);
// servers() of the environment's QUORLIN_DNS and /etc/resolv.conf.
std::vector<std::string> servers();

struct Settings {
  // How long one server may take to accept a connection (TCP; a UDP
  // connection opens at once).
  std::chrono::milliseconds DialLimit = std::chrono::seconds(5);
  // Ask over TCP instead of UDP; for checking the connection limit.
  bool TCP = false;
};

// Installs servers() for every later Resolve. An empty list changes nothing.
// Meant for start-up, before any download; the list is never freed.
void Install();
void Install(std::vector<std::string> list, Settings settings = {});

// The addresses (IPv4 dotted, IPv6 plain) of a host name, or an IP literal
// itself. Fails with "resolve HOST: " and c-ares's words, also when the
// deadline passes first. Safe from any thread.
Result<std::vector<std::string>> Resolve(std::string_view host, std::chrono::steady_clock::time_point deadline);

}  // namespace quorlin::net::dnsfix
