// The real program starting up among files that are not what it expects:
// an entries.json that is a directory, and named pipes in place of its
// files. It logs why, sets a refused entries.json aside whole under the
// ".damaged-" name, and runs with no entries.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace quorlin::e2e {
namespace {

using namespace std::chrono_literals;

TEST(StartupFaults, AnEntriesDirectoryIsSetAsideWhole) {
  Sim sim;
  auto dir = TestDir();
  fs::create_directory(dir / "entries.json");
  WriteFile(dir / "entries.json" / "note.txt", "kept");
  Program p(dir, "pp");
  ASSERT_TRUE(sim.WaitUpdate(0));
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(10s), 0);

  EXPECT_FALSE(fs::exists(dir / "entries.json"));
  int aside = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.path().filename().string().starts_with("entries.json.damaged-")) continue;
    ++aside;
    EXPECT_EQ(ReadFile(e.path() / "note.txt"), "kept");
  }
  EXPECT_EQ(aside, 1);
  EXPECT_NE(p.Log().find("store: read " + (dir / "entries.json").string() + ": Is a directory\n"), std::string::npos)
      << p.Log();
}

// Named pipes where the program's files belong: read with an ordinary open,
// each would wait for a writer before the first frame. Each is refused at
// once, reported where that file's failures go (config.json and
// entries.json in the log, cache.zip silently), and a refused entries.json
// is set aside, not lost.
TEST(StartupFaults, NamedPipesInPlaceOfItsFilesHoldUpNoFirstFrame) {
  struct Case {
    const char* what;
    std::vector<std::string> pipes;
    std::string config;
    std::vector<std::string> logged;  // log lines, after the folder's path
  };
  const std::vector<Case> cases = {
      {"config and entries",
       {"config.json", "entries.json"},
       "",
       {"config: read {}/config.json: not a regular file (a named pipe)",
        "store: read {}/entries.json: not a regular file (a named pipe)"}},
      // Synced, so the cache is read; the link leads nowhere.
      {"cache", {"cache.zip", "cache.zip.new"}, R"({"dropbox_url": "https://127.0.0.1:9/s/x?dl=0"})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = TestDir() / c.what;
    fs::create_directories(dir);
    if (!c.config.empty()) WriteFile(dir / "config.json", c.config);
    for (const auto& name : c.pipes) ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0) << name;
    Sim sim;
    Program p(dir, "pp");
    ASSERT_TRUE(sim.WaitUpdate(0));
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(10s), 0);

    const std::string log = p.Log();
    for (std::string line : c.logged) {
      line.replace(line.find("{}"), 2, dir.string());
      EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << "\n" << log;
    }
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
      aside += e.path().filename().string().starts_with("entries.json.damaged-") && fs::is_fifo(e.path());
    }
    EXPECT_EQ(aside, c.pipes[1] == "entries.json" ? 1 : 0);
  }
}

}  // namespace
}  // namespace quorlin::e2e
