// quorlin-tool render's drill-down, search and page of every category: each
// is the frame an App in the test draws after the same steps, from the same
// archive and day; and the three exclude each other.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app.h"
#include "app/draw/png.h"
#include "base/device.h"
#include "e2e/harness.h"
#include "ledger/ledger.h"
#include "tools/run_command.h"

namespace quorlin::tool {
namespace {

using e2e::BuildPath;
using e2e::TestDir;
using testing::RunCommand;

// The tool renders a PNG, and an App built in this process is drawn after the matching steps; the
// two must agree pixel for pixel.
TEST(RenderTool, FilteredScreensAreTheAppsFrames) {
  const auto zip = TestDir() / "folder.zip";
  const std::string today = "2025-06-18";
  ASSERT_EQ(e2e::Run({"/usr/bin/python3", e2e::SourcePath("scripts/make-demo-folder"), zip.string(), "--today", today})
                .status,
            0);
  // The ledger is built from the same archive and the same day given to the tool as --today, so
  // both sides start from identical data.
  auto l = ledger::FromZip(e2e::ReadFile(zip), *ParseDayExact(today));
  ASSERT_TRUE(l);
  const auto ledger = std::make_shared<const ledger::Ledger>(std::move(*l));

  struct Case {
    const char* device;
    std::vector<std::string> options;
    std::function<void(app::App&)> steps;
  };
  // Each case pairs the tool's filter options with the App calls expected to produce the same
  // screen.
  const Case cases[] = {
      {"pp", {"--tab", "1", "--category", "Groceries"}, [](app::App& a) { a.drillDown("Groceries"); }},
      {"move", {"--tab", "1", "--search", "cafe"},
       [](app::App& a) {
         a.openSearch();
         // The search text is set directly on the filter rather than typed key by key, and typing
         // is cleared.
         a.filter->kb.text = "cafe";
         a.filter->typing = false;
       }},
      {"pp", {"--categories"}, [](app::App& a) { a.allCategories = true; }},
  };
  for (const Case& c : cases) {
    // The trace names each case by its last option: Groceries, cafe or --categories.
    SCOPED_TRACE(c.options.back());
    // Each case overwrites the same out.png.
    const auto out = TestDir() / "out.png";
    std::vector<std::string> argv = {BuildPath("bin/quorlin-tool"), "render", "--device", c.device, "--archive",
                                     zip.string(), "--today", today};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(out.string());
    const auto r = RunCommand(argv);
    ASSERT_EQ(r.status, 0) << r.err;

    // The device profile is set to the case's before the App is built and drawn, matching
    // --device.
    SetDevice(c.device);
    auto a = app::App::New(absl::UTCTimeZone());
    const Day day = *ParseDayExact(today);
    // The time is noon of today, 12 hours after midnight UTC on that day.
    const Clock::time_point now = Clock::time_point(day.time_since_epoch()) + std::chrono::hours(12);
    // A fixed clock keeps the status line and the month shown independent of when the test runs.
    a->Now = [now] { return now; };
    a->Anchor = app::monthStart(day);
    a->OnExit = [] {};
    a->OnRefresh = [] {};
    a->Synced = true;
    a->Status = app::SyncStatus(*ledger, now, absl::UTCTimeZone());
    a->SetBase(ledger);
    c.steps(*a);
    draw::Canvas canvas;
    a->RenderInto(canvas);
    const Result<draw::Canvas> png = draw::ReadPNG(out.string());
    ASSERT_TRUE(png.has_value()) << png.error().Text();
    // Only pixel data is compared.
    EXPECT_TRUE(std::ranges::equal(png->Pixels(), canvas.Pixels())) << "the PNG is not the App's frame";
  }
  // Resets the profile so later tests in this process start on "pp".
  SetDevice("pp");

  // Two filters together are refused with status 2 before any archive is read; none is even given.
  const auto r = RunCommand({BuildPath("bin/quorlin-tool"), "render", "--category", "Fuel", "--categories", "x.png"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("one of --category, --search and --categories only"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quorlin::tool
