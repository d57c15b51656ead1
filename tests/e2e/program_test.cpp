// The program end to end: start-up, the two fatal paths, syncs, and the ways
// it ends.
#include <gtest/gtest.h>
#include <signal.h>

#include "app/app.h"
#include "base/device.h"
#include "e2e/harness.h"
#include "ledger/ledger.h"

namespace quorlin::e2e {
namespace {

using namespace std::chrono_literals;

// Coordinates are for the "pp" profile's header row.
constexpr int kExitX = 1400, kExitY = 80;     // EXIT on the Paper Pro
constexpr int kRefreshX = 1100, kRefreshY = 80;

// Why the last StatusLineReads was false.
std::string lastMismatch;

// With no config.json no sync runs, so no cache.zip appears.
TEST(Program, StartsWithoutFilesAndEndsOnExit) {
  Sim sim;
  auto dir = TestDir();
  Program p(dir, "pp");
  ASSERT_TRUE(sim.WaitUpdate(0));
  EXPECT_TRUE(StatusLineReads(sim, "pp", "Saved on this tablet \u00b7 0 entries", false, &lastMismatch)) << lastMismatch;
  // The first screen's full refresh follows once nobody touches it.
  EXPECT_TRUE(Eventually([&] { return sim.Stat("full_refreshes") == 1; }));
  // A plain Ctl rather than InjectAndWait, because EXIT ends the program without a redraw.
  sim.Ctl({"tap", std::to_string(kExitX), std::to_string(kExitY)});
  EXPECT_EQ(p.Wait(10s), 0);
  EXPECT_NE(p.Log().find("device: pp (flag \"pp\")"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "cache.zip"));
}

// "{not json" makes the store unreadable, so it is renamed to entries.json.damaged-<suffix>, and
// exactly one such file must exist.
TEST(Program, SetsADamagedStoreAsideAndStartsEmpty) {
  Sim sim;
  auto dir = TestDir();
  WriteFile(dir / "entries.json", "{not json");
  Program p(dir, "move");
  ASSERT_TRUE(sim.WaitUpdate(0));
  EXPECT_TRUE(StatusLineReads(sim, "move", "Saved on this tablet \u00b7 0 entries", false, &lastMismatch)) << lastMismatch;
  EXPECT_FALSE(fs::exists(dir / "entries.json"));
  int aside = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    // Each matching name adds 1 through the bool.
    aside += e.path().filename().string().starts_with("entries.json.damaged-");
  }
  EXPECT_EQ(aside, 1);
  EXPECT_NE(p.Log().find("store: " + (dir / "entries.json").string() + " is damaged: "), std::string::npos);
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(10s), 0);
}

TEST(Program, CountsTheStoredEntries) {
  Sim sim;
  auto dir = TestDir();
  WriteFile(dir / "entries.json", R"({"entries":[{"id":"20250101T100000.000000001","income":false,)"
                                   R"("date":"2025-01-01","amount":5,"category":"Fuel","account":"Personal"}]})");
  Program p(dir, "pp");
  ASSERT_TRUE(sim.WaitUpdate(0));
  // One entry gives the singular "1 entry".
  EXPECT_TRUE(StatusLineReads(sim, "pp", "Saved on this tablet \u00b7 1 entry", false, &lastMismatch)) << lastMismatch;
  // terminate removes the display server, and the program still ends with 0.
  sim.Ctl({"terminate"});
  EXPECT_EQ(p.Wait(10s), 0);
}

// --fb-bytes makes the simulator offer a framebuffer smaller than pp needs; the program exits 1
// before drawing anything.
TEST(Program, EndsWithStatusOneWhenTheFramebufferIsTooSmall) {
  Sim sim({"--fb-bytes", "3235968"});
  auto dir = TestDir();
  Program p(dir, "pp");
  EXPECT_EQ(p.Wait(10s), 1);
  EXPECT_NE(p.Log().find("qtfb: framebuffer is 3235968 bytes, need 6998400 for pp - try -device pp, -device move, -device pure or -device rm2\n"),
            std::string::npos);
}

// The Paper Pure's profile asks for framebuffer type 0 (1404 × 1872) and
// draws in grey: every pixel the display holds is grey.
TEST(Program, PaperPureRunsOnFramebufferTypeZeroInGrey) {
  Sim sim;
  Program p(TestDir(), "pure");
  ASSERT_TRUE(sim.WaitUpdate(0));
  // 5256576 bytes is 1404 × 1872 × 2, two bytes a pixel.
  EXPECT_EQ(sim.Stat("fb_type"), 0);
  EXPECT_EQ(sim.Stat("fb_bytes"), 5256576);
  EXPECT_TRUE(StatusLineReads(sim, "pure", "Saved on this tablet \u00b7 0 entries", false, &lastMismatch))
      << lastMismatch;
  int w = 0, h = 0;
  const auto shot = sim.Shot(&w, &h);
  ASSERT_EQ(w * h * 3, static_cast<int>(shot.size()));
  size_t notGrey = 0;
  for (size_t i = 0; i < shot.size(); i += 3) {
    // A pixel counts as not grey when the top 5 bits of red, green and blue differ; e.g. (0x80,
    // 0x84, 0x80) gives 16, 16, 16 and counts as grey.
    notGrey += (shot[i] >> 3) != (shot[i + 1] >> 3) || (shot[i + 1] >> 3) != (shot[i + 2] >> 3);
  }
  EXPECT_EQ(notGrey, 0u);
  EXPECT_NE(p.Log().find("device: pure (flag \"pure\")"), std::string::npos);
  sim.Ctl({"terminate"});
  EXPECT_EQ(p.Wait(10s), 0);
}

TEST(Program, TheSizeCheckKnowsThePaperPuresFramebuffer) {
  Sim sim({"--fb-bytes", "3235968"});
  auto dir = TestDir();
  // rm2 needs the same 5256576 bytes that the Paper Pure test checks.
  Program p(dir, "rm2");
  EXPECT_EQ(p.Wait(10s), 1);
  EXPECT_NE(p.Log().find("qtfb: framebuffer is 3235968 bytes, need 5256576 for rm2 - try -device pp, -device move, "
                         "-device pure or -device rm2\n"),
            std::string::npos);
}

// No Sim runs, so nothing listens on the socket and the program exits 1.
TEST(Program, EndsWithStatusOneWithoutADisplayServer) {
  auto dir = TestDir();
  Program p(dir, "pp");
  EXPECT_EQ(p.Wait(10s), 1);
  EXPECT_NE(p.Log().find("qtfb: connect /tmp/qtfb.sock: "), std::string::npos);
}

TEST(Program, IgnoresInputOfOtherTypes) {
  Sim sim;
  Program p(TestDir(), "pp");
  ASSERT_TRUE(sim.WaitUpdate(0));
  // The count before the events, so any redraw caused by either event would pass it.
  long updates = sim.Stat("updates");
  // A press (16) on EXIT: no action, no redraw.
  sim.Ctl({"event", "16", std::to_string(kExitX), std::to_string(kExitY)});
  EXPECT_FALSE(sim.WaitUpdate(updates, 500));
  // nullopt means the program is still running.
  EXPECT_FALSE(p.Wait(0ms));
  sim.Ctl({"event", "33", "5", "1000"});  // a pen release on nothing
  EXPECT_FALSE(sim.WaitUpdate(updates, 500));
  // SIGINT ends the program with 0, as SIGTERM does.
  p.Signal(SIGINT);
  EXPECT_EQ(p.Wait(10s), 0);
}

class Sync : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestDir();
    zip = dir / "folder.zip";
    // Each test gets a fresh demo zip in its own TestDir.
    ASSERT_EQ(e2e::Run({"/usr/bin/python3", SourcePath("scripts/make-demo-folder"), zip.string()}).status, 0);
  }
  void Configure(const FakeDropbox& fake) {
    // Tests call this before starting the Program.
    WriteFile(dir / "config.json", "{\"dropbox_url\": \"" + fake.Link() + "\", \"timezone\": \"UTC\"}");
  }
  int DownloadRequests(const FakeDropbox& fake) {
    int n = 0;
    // Requests carrying dl=1 count as downloads.
    for (const auto& r : fake.Requests()) n += r.find("dl=1") != std::string::npos;
    return n;
  }
  fs::path dir, zip;
};

TEST_F(Sync, FirstSyncInstallsTheLedgerAndTheCache) {
  FakeDropbox fake(zip, "ok");
  Configure(fake);
  Sim sim;
  Program p(dir, "pp", fake.Env());
  ASSERT_TRUE(Eventually([&] { return p.Log().find("sync ok: ") != std::string::npos; }));
  EXPECT_EQ(ReadFile(dir / "cache.zip"), ReadFile(zip));
  // The expected counts come from parsing the same zip for today in UTC.
  auto l = ledger::FromZip(ReadFile(zip), DayIn(Clock::now(), absl::UTCTimeZone()));
  ASSERT_TRUE(l);
  EXPECT_NE(p.Log().find("sync ok: " + std::to_string(l->Events) + " events, " + std::to_string(l->Txs.size()) +
                         " transactions, " + std::to_string(l->Unmatched) + " unmatched"),
            std::string::npos);
  // The redraw after the result shows the sync status.
  ASSERT_TRUE(Eventually([&] {
    auto now = Clock::now();
    // The status text depends on the time it is given, so both now and a minute earlier are
    // accepted in case the sync finished in the previous minute.
    return StatusLineReads(sim, "pp", app::SyncStatus(*l, now, absl::UTCTimeZone()), false, &lastMismatch) ||
           StatusLineReads(sim, "pp", app::SyncStatus(*l, now - 60s, absl::UTCTimeZone()), false, &lastMismatch);
  })) << lastMismatch;
  sim.Ctl({"tap", std::to_string(kExitX), std::to_string(kExitY)});
  EXPECT_EQ(p.Wait(10s), 0);
}

TEST_F(Sync, FailureWithoutACopy) {
  FakeDropbox fake(zip, "404");
  Configure(fake);
  Sim sim;
  Program p(dir, "pp", fake.Env());
  ASSERT_TRUE(Eventually([&] { return p.Log().find("sync: Dropbox answered HTTP 404\n") != std::string::npos; }));
  // true asks for the red failure line.
  EXPECT_TRUE(Eventually([&] { return StatusLineReads(sim, "pp", "Sync failed: Dropbox answered HTTP 404", true, &lastMismatch); })) << lastMismatch;
  EXPECT_FALSE(fs::exists(dir / "cache.zip"));
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(10s), 0);
}

TEST_F(Sync, FailureWithTheCachedCopyKeepsIt) {
  FakeDropbox fake(zip, "html");
  Configure(fake);
  // With a cached copy present, a failure keeps it byte for byte and the status starts with
  // "Offline copy.".
  fs::copy_file(zip, dir / "cache.zip");
  Sim sim;
  Program p(dir, "pp", fake.Env());
  std::string want =
      "Offline copy. Sync failed: Dropbox did not return a zip (got text/html; charset=utf-8) - is the link still shared?";
  EXPECT_TRUE(Eventually([&] { return StatusLineReads(sim, "pp", want, true, &lastMismatch); })) << lastMismatch;
  EXPECT_EQ(ReadFile(dir / "cache.zip"), ReadFile(zip));
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(10s), 0);
}

TEST_F(Sync, RefreshDuringASyncStartsNothingAndTheProgramStillEndsAtOnce) {
  FakeDropbox fake(zip, "stall");
  Configure(fake);
  Sim sim;
  Program p(dir, "pp", fake.Env());
  ASSERT_TRUE(sim.WaitUpdate(0));
  ASSERT_TRUE(Eventually([&] { return DownloadRequests(fake) == 1; }));
  EXPECT_TRUE(StatusLineReads(sim, "pp", "Syncing with Dropbox...", false, &lastMismatch)) << lastMismatch;
  // The tap redraws an unchanged frame, so no update follows it.
  sim.Ctl({"tap", std::to_string(kRefreshX), std::to_string(kRefreshY)});
  // No update follows the tap, so a fixed pause is the only window for a second download to show
  // up.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(DownloadRequests(fake), 1);
  // The display server goes away while the download hangs.
  sim.Ctl({"terminate"});
  EXPECT_EQ(p.Wait(10s), 0);
}

TEST_F(Sync, ExitDuringASyncEndsAtOnce) {
  FakeDropbox fake(zip, "stall");
  Configure(fake);
  Sim sim;
  Program p(dir, "move", fake.Env());
  ASSERT_TRUE(sim.WaitUpdate(0));
  ASSERT_TRUE(Eventually([&] { return DownloadRequests(fake) == 1; }));
  sim.Ctl({"tap", "800", "60"});  // EXIT on the Move
  // The Move's header puts EXIT at a different place than kExitX, kExitY on the Paper Pro.
  EXPECT_EQ(p.Wait(10s), 0);
}

}  // namespace
}  // namespace quorlin::e2e
