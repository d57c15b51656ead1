// The drill-down in the real program: a tap on the first TOP SPENDING row of
// the synced demo data shows the list of that category, the same frame that
// `quorlin-tool render --tab 1 --category NAME` draws of the same data and
// day, on both devices.
#include <gtest/gtest.h>

#include "base/time.h"
#include "e2e/harness.h"
#include "e2e/twin.h"
#include "ledger/ledger.h"

namespace quorlin::e2e {
namespace {

class DrillDown : public ::testing::TestWithParam<std::string> {};

TEST_P(DrillDown, FirstTopSpendingRowShowsWhatRenderDraws) {
  const std::string device = GetParam();
  const fs::path dir = TestDir();
  const fs::path zip = dir / "folder.zip";
  const std::string today = FormatDay(DayIn(Clock::now(), absl::UTCTimeZone()));
  ASSERT_EQ(e2e::Run({"/usr/bin/python3", SourcePath("scripts/make-demo-folder"), zip.string(), "--today", today}).status, 0);
  FakeDropbox fake(zip, "ok");
  WriteFile(dir / "config.json", "{\"dropbox_url\": \"" + fake.Link() + "\", \"timezone\": \"UTC\"}");
  Sim sim;
  Program p(dir, device, fake.Env());
  ASSERT_TRUE(Eventually([&] { return p.Log().find("sync ok: ") != std::string::npos; }));
  Twin twin(sim, device, dir, &zip);
  ASSERT_TRUE(twin.Shows());
  app::App& a = twin.App();

  // The first row of TOP SPENDING: the period's largest expense category.
  const app::App::Period period = a.period();
  const auto cats = ledger::ByCategory(a.L->In(a.Profile, period.start, period.end), false);
  ASSERT_FALSE(cats.empty());
  const std::string name = cats[0].Name;
  ASSERT_TRUE(twin.Tap(name));
  EXPECT_EQ(a.Tab, 1);
  ASSERT_TRUE(a.filter);
  EXPECT_EQ(a.filter->category, name);

  const fs::path out = dir / "render.png";
  ASSERT_EQ(e2e::Run({BuildPath("bin/quorlin-tool"), "render", "--device", device, "--tab", "1", "--category", name,
                 "--archive", zip.string(), "--today", today, out.string()})
                .status,
            0);
  int rw = 0, rh = 0, sw = 0, sh = 0;
  const std::vector<uint8_t> rendered = ReadPNG(out, &rw, &rh);
  const std::vector<uint8_t> shown = sim.Shot(&sw, &sh);
  ASSERT_FALSE(rendered.empty());
  ASSERT_EQ(rw, sw);
  ASSERT_EQ(rh, sh);
  // The status line names the clock time of each sync, so it is left out.
  const draw::Layout g = draw::g();
  long differ = 0;
  for (int y = 0; y < rh; ++y) {
    if (y >= g.btnY + g.btnH && y < g.ruleY) continue;
    for (int x = 0; x < rw; ++x) {
      const uint8_t* r = rendered.data() + (static_cast<size_t>(y) * rw + x) * 3;
      const uint8_t* s = shown.data() + (static_cast<size_t>(y) * rw + x) * 3;
      // The panel keeps 5, 6 and 5 bits of red, green and blue.
      differ += (r[0] >> 3) != (s[0] >> 3) || (r[1] >> 2) != (s[1] >> 2) || (r[2] >> 3) != (s[2] >> 3);
    }
  }
  EXPECT_EQ(differ, 0) << "pixels differ between the display and " << out.string();
}

INSTANTIATE_TEST_SUITE_P(Devices, DrillDown, ::testing::Values("pp", "move"), DeviceName);

}  // namespace
}  // namespace quorlin::e2e
