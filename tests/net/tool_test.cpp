// quorlin-tool zipurl and dns-servers, run as the user runs them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "net/local_servers.h"

namespace quorlin::net {
namespace {

struct ToolRun {
  int status = -1;
  std::string out;
};

// QUORLIN_BUILD wins; otherwise the tool is taken from bin/ under the directory two levels above
// this test executable.
std::string toolPath() {
  if (const char* build = std::getenv("QUORLIN_BUILD")) return std::string(build) + "/bin/quorlin-tool";
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin/quorlin-tool").string();
}

// The argument vector is taken by value so that the tool's path can be put in front of it.
ToolRun runTool(const testing::TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), toolPath());
  testing::Child c = testing::Start(args, true, dir.File("stderr"));
  ToolRun r;
  // The output is read to its end before waiting, so the tool is never left blocked on a full
  // pipe; each step waits at most 30 seconds.
  r.out = c.ReadAll(30000);
  r.status = c.Wait();
  return r;
}

TEST(NetTool, ZipurlPrintsTheDirectLinkOrFails) {
  testing::TempDir dir;
  auto ok = runTool(dir, {"zipurl", "https://www.dropbox.com/scl/fo/abc/def?rlkey=k&dl=0"});
  EXPECT_EQ(ok.status, 0);
  // dl becomes 1 and the query names come out sorted.
  EXPECT_EQ(ok.out, "https://www.dropbox.com/scl/fo/abc/def?dl=1&rlkey=k\n");

  // Without a scheme the link has no host, so the tool exits with 1 and prints nothing on standard
  // output.
  auto bad = runTool(dir, {"zipurl", "www.dropbox.com/scl/fo/abc"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  std::ifstream err(dir.File("stderr"));
  std::string line;
  std::getline(err, line);
  EXPECT_EQ(line, "dropbox_url is not a valid link");
}

TEST(NetTool, DnsServersListsTheServersInOrder) {
  testing::TempDir dir;
  std::string conf = dir.File("resolv.conf");
  std::ofstream(conf) << "nameserver 192.0.2.1 # router\nnameserver 2001:db8::53\n";
  struct Case {
    const char* env;  // null: unset
    const char* want;
  } cases[] = {
      {nullptr, "1.1.1.1:53\n9.9.9.9:53\n192.0.2.1:53\n[2001:db8::53]:53\n"},
      {" 203.0.113.5, 192.0.2.1 ", "203.0.113.5:53\n192.0.2.1:53\n[2001:db8::53]:53\n"},
      {"system", ""},
  };
  for (const auto& c : cases) {
    if (c.env) {
      // The tool is a child of this process and inherits this variable.
      setenv("QUORLIN_DNS", c.env, 1);
    } else {
      unsetenv("QUORLIN_DNS");
    }
    auto r = runTool(dir, {"dns-servers", "--resolv-conf", conf});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.want) << (c.env ? c.env : "(unset)");
  }
  // Unset again so that later tests in this process do not see the last value.
  unsetenv("QUORLIN_DNS");
  // A --resolv-conf with no value after it is a usage error, exit status 2.
  EXPECT_EQ(runTool(dir, {"dns-servers", "--resolv-conf"}).status, 2);
}

}  // namespace
}  // namespace quorlin::net
