// The real program starting up among files that are not what it expects:
// an entries.json that is a directory. It logs why, sets the directory
// aside whole under the ".damaged-" name, and runs with no entries.
#include <gtest/gtest.h>
#include <signal.h>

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

}  // namespace
}  // namespace quorlin::e2e
