// The tablet build, run under qemu-user against the native qtfb-sim: the
// first frame on the tablet's profiles, a tap, EXIT, and the launcher's
// SIGTERM leaving the files whole. Skipped unless QUORLIN_TABLET_BIN names the
// executable (make test-tablet); QUORLIN_QEMU names the emulator and
// QUORLIN_TABLET_DEVICES the profiles of that tablet (all when unset).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "app/draw/draw.h"
#include "base/device.h"
#include "e2e/harness.h"

namespace quorlin::e2e {
namespace {

using namespace std::chrono_literals;

// Emulation is slow to start: the first frame and the end get more time.
constexpr int kFrameMs = 60000;
constexpr auto kEndLimit = 30s;

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// Whether the executable under test runs on the tablet with this profile.
bool tabletShows(const std::string& device) {
  std::istringstream in(envOr("QUORLIN_TABLET_DEVICES", ""));
  std::string d;
  bool any = false;
  while (in >> d) {
    if (d == device) return true;
    any = true;
  }
  return !any;
}

// The profile the single-profile tests run on: the tablet's first.
std::string tabletDevice() {
  std::istringstream in(envOr("QUORLIN_TABLET_DEVICES", "pp"));
  std::string d = "pp";
  in >> d;
  return d;
}

// The tablet's executable copied into its data directory and started under
// the emulator, as the launcher starts it (QTFB_KEY set).
class TabletProgram {
 public:
  TabletProgram(const fs::path& dir, const std::string& device, std::map<std::string, std::string> env = {})
      : dir_(dir) {
    fs::copy_file(envOr("QUORLIN_TABLET_BIN", ""), dir / "quorlin", fs::copy_options::overwrite_existing);
    if (!env.count("QUORLIN_DNS")) env["QUORLIN_DNS"] = "127.0.0.1:9";  // never a public server
    env["QTFB_KEY"] = "4711";
    proc_.emplace(std::vector<std::string>{envOr("QUORLIN_QEMU", "/usr/bin/qemu-aarch64-static"),
                                           (dir / "quorlin").string(), "-device", device},
                  env, dir.string());
  }
  std::optional<int> Wait(std::chrono::milliseconds limit) { return proc_->Wait(limit); }
  void Signal(int sig) { proc_->Signal(sig); }
  std::string Log() const { return ReadFile(dir_ / "quorlin.log"); }

 private:
  fs::path dir_;
  std::optional<Process> proc_;
};

class Emulated : public ::testing::Test {
 protected:
  void SetUp() override {
    if (envOr("QUORLIN_TABLET_BIN", "").empty()) GTEST_SKIP() << "QUORLIN_TABLET_BIN is not set (make test-tablet)";
    ASSERT_TRUE(fs::exists(envOr("QUORLIN_TABLET_BIN", ""))) << "no tablet executable; run make tablet";
  }
};

struct Profile {
  const char* device;
  int exitX, exitY;
};

void PrintTo(const Profile& p, std::ostream* os) { *os << p.device; }

class FirstFrame : public Emulated, public ::testing::WithParamInterface<Profile> {};

TEST_P(FirstFrame, DrawsTakesATapAndEndsOnExit) {
  const Profile& pr = GetParam();
  if (!tabletShows(pr.device)) GTEST_SKIP() << "not a profile of this tablet";
  Sim sim;
  auto dir = TestDir();
  WriteFile(dir / "config.json", R"({"timezone": "UTC"})");
  TabletProgram p(dir, pr.device);
  ASSERT_TRUE(sim.WaitUpdate(0, kFrameMs));
  std::string why;
  // The tablet build's fonts, layout and pixel conversion agree with the
  // native build's.
  EXPECT_TRUE(StatusLineReads(sim, pr.device, "Saved on this tablet \u00b7 0 entries", false, &why)) << why;

  // The second tab of the bar at the bottom: another screen is drawn.
  SetDevice(pr.device);
  const int tabX = Device().ScreenW * 3 / 8, tabY = Device().ScreenH - draw::g().tabH / 2;
  EXPECT_TRUE(sim.TapAndWait(tabX, tabY, kFrameMs));

  sim.Ctl({"tap", std::to_string(pr.exitX), std::to_string(pr.exitY)});
  EXPECT_EQ(p.Wait(kEndLimit), 0);
  EXPECT_NE(p.Log().find(std::string("device: ") + pr.device + " (flag \"" + pr.device + "\")"), std::string::npos)
      << p.Log();
}

constexpr Profile kProfiles[] = {{"pp", 1400, 80}, {"move", 800, 60}, {"pure", 1240, 76}, {"rm2", 1240, 76}};

// A profile the tablet runs on but this file has no row for would leave its
// first frame untested, with every case skipped.
TEST_F(Emulated, EveryProfileOfTheTabletIsTested) {
  std::istringstream in(envOr("QUORLIN_TABLET_DEVICES", ""));
  for (std::string d; in >> d;) {
    EXPECT_TRUE(std::ranges::any_of(kProfiles, [&](const Profile& p) { return d == p.device; }))
        << "no Profile row for " << d;
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, FirstFrame, ::testing::ValuesIn(kProfiles),
                         [](const ::testing::TestParamInfo<Profile>& p) { return std::string(p.param.device); });

// The launcher closes the window with SIGTERM, at any moment: the program
// ends with status 0, the tablet's entries are untouched and cache.zip is
// one whole archive, the old or the new.
struct Moment {
  const char* name;
  const char* serve;    // fake-dropbox mode
  const char* waitFor;  // before the signal, after the first frame: "request" (the
                        // download has begun), a text of the log, or nothing
  const char* cacheIs;  // "old", "new" or "either"
};

void PrintTo(const Moment& m, std::ostream* os) { *os << m.name; }

class Termination : public Emulated, public ::testing::WithParamInterface<Moment> {};

TEST_P(Termination, EndsWithStatusZeroAndFilesWhole) {
  const Moment& m = GetParam();
  auto dir = TestDir();
  auto oldZip = dir / "old.zip", newZip = dir / "new.zip";
  ASSERT_EQ(e2e::Run({"/usr/bin/python3", SourcePath("scripts/make-demo-folder"), oldZip.string(), "--seed", "1"}).status, 0);
  ASSERT_EQ(e2e::Run({"/usr/bin/python3", SourcePath("scripts/make-demo-folder"), newZip.string(), "--seed", "2"}).status, 0);
  ASSERT_NE(ReadFile(oldZip), ReadFile(newZip));
  fs::copy_file(oldZip, dir / "cache.zip");
  const std::string entries =
      R"({"entries":[{"id":"20250101T100000.000000001","income":false,"date":"2025-01-01","amount":5,)"
      R"("category":"Fuel","account":"Personal"},{"id":"20250102T100000.000000002","income":true,)"
      R"("date":"2025-01-02","amount":1200.5,"category":"Salary","account":"Personal"}]})";
  WriteFile(dir / "entries.json", entries);

  FakeDropbox fake(newZip, m.serve);
  WriteFile(dir / "config.json", "{\"dropbox_url\": \"" + fake.Link() + "\", \"timezone\": \"UTC\"}");
  Sim sim;
  TabletProgram p(dir, tabletDevice(), fake.Env());
  ASSERT_TRUE(sim.WaitUpdate(0, kFrameMs));
  const std::string waitFor = m.waitFor;
  if (waitFor == "request") {
    ASSERT_TRUE(Eventually([&] { return !fake.Requests().empty(); }, 120s));
  } else if (!waitFor.empty()) {
    ASSERT_TRUE(Eventually([&] { return p.Log().find(waitFor) != std::string::npos; }, 120s)) << p.Log();
  }
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(kEndLimit), 0);

  EXPECT_EQ(ReadFile(dir / "entries.json"), entries);
  const std::string cache = ReadFile(dir / "cache.zip");
  const bool isOld = cache == ReadFile(oldZip), isNew = cache == ReadFile(newZip);
  if (std::string(m.cacheIs) == "old") {
    EXPECT_TRUE(isOld);
  } else if (std::string(m.cacheIs) == "new") {
    EXPECT_TRUE(isNew);
  }
  EXPECT_TRUE(isOld || isNew) << "cache.zip is neither archive (" << cache.size() << " bytes)";
}

INSTANTIATE_TEST_SUITE_P(
    Moments, Termination,
    ::testing::Values(Moment{"AtTheFirstFrame", "ok", "", "either"},
                      Moment{"DuringADownload", "stall", "request", "old"},
                      Moment{"AfterASync", "ok", "sync ok: ", "new"}),
    [](const ::testing::TestParamInfo<Moment>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace quorlin::e2e
