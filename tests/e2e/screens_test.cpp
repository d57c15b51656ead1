// The main screen of the real program with a year of synced demo data, on
// both devices: the tabs, the period arrows, MONTH and YEAR, the pager and
// the account rows change the screen as a twin App in the test says they
// must. Another screen is sent whole with a full panel refresh; a change on
// the same screen never asks for a refresh.
#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "e2e/twin.h"

namespace quorlin::e2e {
namespace {

class Screens : public ::testing::TestWithParam<std::string> {};

TEST_P(Screens, FollowTheTapsThroughTheSyncedLedger) {
  const fs::path dir = TestDir();
  const fs::path zip = dir / "folder.zip";
  ASSERT_EQ(e2e::Run({"/usr/bin/python3", SourcePath("scripts/make-demo-folder"), zip.string()}).status, 0);
  FakeDropbox fake(zip, "ok");
  WriteFile(dir / "config.json", "{\"dropbox_url\": \"" + fake.Link() + "\", \"timezone\": \"UTC\"}");
  Sim sim;
  Program p(dir, GetParam(), fake.Env());
  ASSERT_TRUE(Eventually([&] { return p.Log().find("sync ok: ") != std::string::npos; }));
  Twin twin(sim, GetParam(), dir, &zip);
  ASSERT_TRUE(twin.Shows());
  app::App& a = twin.App();
  ASSERT_EQ(a.Profile, "Personal");  // the phone's default account

  // Another tab is another screen. (The first screen's refresh follows
  // once nobody touches it.)
  ASSERT_TRUE(Eventually([&] { return Stat(sim, "full_refreshes") == 1; }));
  long refreshes = Stat(sim, "full_refreshes");
  long fulls = Stat(sim, "full_updates");
  ASSERT_TRUE(twin.Tap("TRANSACTIONS"));
  EXPECT_EQ(a.Tab, 1);
  EXPECT_EQ(Stat(sim, "full_updates"), fulls + 1);
  EXPECT_TRUE(Eventually([&] { return Stat(sim, "full_refreshes") == refreshes + 1; }));
  refreshes = Stat(sim, "full_refreshes");

  // A year of the list takes pages. The demo data reach eleven months back,
  // so before July the previous year is the full one.
  const Ymd today = Split(a.Today());
  ASSERT_TRUE(twin.Tap("YEAR"));
  EXPECT_TRUE(a.Yearly);
  if (today.month < 7) {
    ASSERT_TRUE(twin.Tap("<"));
  }
  const int year = Split(a.Anchor).year;
  ASSERT_TRUE(twin.Tap("NEXT >"));
  ASSERT_TRUE(twin.Tap("NEXT >"));
  EXPECT_EQ(a.Page, 2);
  ASSERT_TRUE(twin.Tap("< PREV"));
  EXPECT_EQ(a.Page, 1);

  // MONTH goes back to the current month in the current year's view, to
  // January in another year's; every step of the period starts at page 0.
  ASSERT_TRUE(twin.Tap("MONTH"));
  EXPECT_FALSE(a.Yearly);
  EXPECT_EQ(a.Page, 0);
  const Day month = year == today.year ? app::monthStart(a.Today()) : MakeDay(year, 1, 1);
  EXPECT_EQ(a.Anchor, month);
  ASSERT_TRUE(twin.Tap("<"));
  EXPECT_EQ(a.Anchor, AddMonths(month, -1));
  ASSERT_TRUE(twin.Tap(">"));
  EXPECT_EQ(a.Anchor, month);
  EXPECT_EQ(Stat(sim, "full_refreshes"), refreshes);

  // An account row filters the overview to that account.
  ASSERT_TRUE(twin.Tap("ACCOUNTS"));
  EXPECT_EQ(a.Tab, 2);
  auto rows = twin.Rows();
  ASSERT_EQ(rows.size(), 3u);  // all accounts, Personal, Joint
  ASSERT_TRUE(twin.TapHit(rows[2]));
  EXPECT_EQ(a.Profile, "Joint");
  EXPECT_EQ(a.Tab, 0);
  ASSERT_TRUE(twin.Tap("<"));
  EXPECT_EQ(a.Anchor, AddMonths(month, -1));

  // The account selector (the only target without a label on the
  // overview of an account without tablet entries) leads back to the
  // accounts, where "All accounts" lifts the filter.
  ASSERT_TRUE(twin.Tap(""));
  EXPECT_EQ(a.Tab, 2);
  ASSERT_TRUE(twin.TapHit(twin.Rows()[0]));
  EXPECT_EQ(a.Profile, "");
  EXPECT_EQ(a.Tab, 0);
  // Four changes of screen since the list: a refresh for the screen the taps
  // stopped on, and one for each the user paused on long enough before.
  EXPECT_TRUE(Eventually([&] { return Stat(sim, "full_refreshes") > refreshes; }));
  EXPECT_LE(Stat(sim, "full_refreshes"), refreshes + 4);

  // EXIT ends the program without another frame.
  const app::hit* exit = twin.Find("EXIT");
  ASSERT_NE(exit, nullptr);
  sim.Ctl({"tap", std::to_string((exit->x0 + exit->x1) / 2), std::to_string((exit->y0 + exit->y1) / 2)});
  EXPECT_EQ(p.Wait(std::chrono::seconds(10)), 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, Screens, ::testing::Values("pp", "move", "pure"), DeviceName);

}  // namespace
}  // namespace quorlin::e2e
