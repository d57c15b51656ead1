/*
 * Tests of the dnsfix name-server list, each a table of inputs and wanted results: withPort puts a
 * port on one address, systemServers reads the nameserver lines of a resolv.conf-style file, and
 * servers joins the QUORLIN_DNS value (passed in as a string) with that file. The files are
 * written into a TempDir, so a missing file is simply a name that was never written.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "net/dnsfix.h"
#include "net/local_servers.h"

namespace quorlin::net::dnsfix {
namespace {

using Servers = std::vector<std::string>;

// A bare IPv6 address, with or without a zone, is bracketed before ":53" is added, since its own
// colons would otherwise read as a port; a bracketed address without a port gets only ":53".
TEST(NameServers, WithPortAddsPort53OnlyWhereMissing) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"", ""},
      {"192.0.2.1", "192.0.2.1:53"},
      {"192.0.2.1:5353", "192.0.2.1:5353"},
      {"ns.example", "ns.example:53"},
      {"2001:db8::1", "[2001:db8::1]:53"},
      {"::1", "[::1]:53"},
      {"[2001:db8::1]:5353", "[2001:db8::1]:5353"},
      {"[2001:db8::1]", "[2001:db8::1]:53"},
      {"fe80::1%eth0", "[fe80::1%eth0]:53"},
  };
  for (const auto& c : cases) EXPECT_EQ(withPort(c.in), c.want) << c.in;
}

// Every call writes the same file name, so each call replaces the text of the one before; binary
// mode keeps a "\r\n" exactly as given.
std::string writeFile(const testing::TempDir& dir, const std::string& text) {
  std::string path = dir.File("resolv.conf");
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(NameServers, SystemServersReadNameserverLines) {
  testing::TempDir dir;
  // A file that cannot be opened gives an empty list, not an error.
  EXPECT_EQ(systemServers(dir.File("missing")), Servers{});
  std::string conf = writeFile(dir,
                               "# generated\n"
                               "nameserver 192.0.2.1 # the router\n"
                               "   nameserver   2001:db8::53\n"
                               "#nameserver 192.0.2.9\n"
                               "; nameserver 192.0.2.8\n"
                               "nameserver;192.0.2.7\n"
                               "NameServer 192.0.2.6\n"
                               "nameserver\n"
                               "search example.net\n"
                               "options rotate\n"
                               "nameserver\t192.0.2.2:5353 extra words\r\n"
                               "nameserver 192.0.2.1\n");
  // Only a lowercase "nameserver" first on its line and followed by white space counts; words
  // after the address and a trailing CR are dropped, and a repeated server stays.
  EXPECT_EQ(systemServers(conf),
            (Servers{"192.0.2.1:53", "[2001:db8::53]:53", "192.0.2.2:5353", "192.0.2.1:53"}));

  // A line past 64 KiB ends the reading; what came before it stays.
  conf = writeFile(dir, "nameserver 192.0.2.1\n#" + std::string(70000, 'x') + "\nnameserver 192.0.2.2\n");
  // The 70000-character comment line is over the limit, so the nameserver after it is never
  // reached.
  EXPECT_EQ(systemServers(conf), Servers{"192.0.2.1:53"});
}

// "system" in any case, with space around it, gives an empty list; unset or blank gives the two
// fallbacks, then the file's servers with its repeat dropped.
TEST(NameServers, QuorlinDnsComesFirstThenTheSystemsOwn) {
  testing::TempDir dir;
  std::string conf = writeFile(dir, "nameserver 192.0.2.1\nnameserver 198.51.100.7\nnameserver 192.0.2.1\n");
  std::string none = dir.File("missing");
  struct Case {
    const char* env;  // null: unset
    std::string resolvConf;
    Servers want;
  } cases[] = {
      {"system", conf, {}},
      {" System ", conf, {}},
      {"SYSTEM", none, {}},
      {nullptr, none, {"1.1.1.1:53", "9.9.9.9:53"}},
      {"", conf, {"1.1.1.1:53", "9.9.9.9:53", "192.0.2.1:53", "198.51.100.7:53"}},
      {"  \t ", none, {"1.1.1.1:53", "9.9.9.9:53"}},
      {" 203.0.113.5 , 2001:db8::1 ,[2001:db8::2]:5353 ",
       conf,
       {"203.0.113.5:53", "[2001:db8::1]:53", "[2001:db8::2]:5353", "192.0.2.1:53", "198.51.100.7:53"}},
      // Only commas: nothing configured, and no fallback either.
      {",, ,", conf, {"192.0.2.1:53", "198.51.100.7:53"}},
      // Repeats in the variable stay; the system's are added only once.
      {"192.0.2.1,192.0.2.1:53,203.0.113.5", conf,
       {"192.0.2.1:53", "192.0.2.1:53", "203.0.113.5:53", "198.51.100.7:53"}},
  };
  for (const auto& c : cases) {
    // A null env cannot be streamed as a char pointer, hence the "(unset)" label.
    EXPECT_EQ(servers(c.env, c.resolvConf), c.want) << (c.env ? c.env : "(unset)");
  }
}

}  // namespace
}  // namespace quorlin::net::dnsfix
