// The App's core: making it, the period arithmetic, the status texts,
// installing ledgers and dispatching taps.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/app_fixture.h"
#include "base/device.h"
#include "base/time.h"
#include "app/screens/sample_ledger.h"

namespace quorlin::app {
namespace {

using testing::At;
using testing::D;
using testing::MakeLedger;
using testing::NewAppOn;

class AppCore : public ::testing::Test {
 protected:
  void TearDown() override { SetDevice("pp"); }
  Clock::time_point now = At(absl::CivilSecond(2025, 3, 15, 12, 0, 0));
};

TEST_F(AppCore, NewAnchorsOnTheMonthOfTodayInTheConfiguredZone) {
  // New itself runs on the system clock.
  SetDevice("pp");
  const Day before = monthStart(DayIn(Clock::now(), absl::UTCTimeZone()));
  auto sys = App::New(absl::UTCTimeZone());
  const Day after = monthStart(DayIn(Clock::now(), absl::UTCTimeZone()));
  EXPECT_TRUE(sys->Anchor == before || sys->Anchor == after);
  EXPECT_EQ(sys->Store, store::Store{});
  EXPECT_FALSE(sys->Synced);

  // 31 March in the zone; the first of the month, whatever the day.
  now = At(absl::CivilSecond(2025, 3, 31, 23, 30, 0));
  auto a = NewAppOn("pp", &now);
  EXPECT_EQ(a->Anchor, D(2025, 3, 1));
  EXPECT_EQ(a->Tab, 0);
  EXPECT_EQ(a->Page, 0);
  EXPECT_FALSE(a->Yearly);
  EXPECT_TRUE(a->Profile.empty());
  EXPECT_EQ(a->L, nullptr);

  // 03:00 UTC on 1 March is still 28 February in Toronto.
  auto toronto = LoadZone("America/Toronto");
  ASSERT_TRUE(toronto.has_value()) << toronto.error().Text();
  now = At(absl::CivilSecond(2025, 3, 1, 3, 0, 0));
  auto b = NewAppOn("pp", &now, *toronto);
  EXPECT_EQ(b->Today(), D(2025, 2, 28));
}

TEST_F(AppCore, ShiftMovesByMonthsOrYearsAndResetsThePage) {
  now = At(absl::CivilSecond(2025, 3, 31, 9, 0, 0));
  auto a = NewAppOn("pp", &now);
  a->Anchor = D(2025, 3, 1);
  a->Page = 3;
  a->shift(-1);
  EXPECT_EQ(a->Anchor, D(2025, 2, 1));
  EXPECT_EQ(a->Page, 0);
  a->shift(-1);
  a->shift(-1);
  EXPECT_EQ(a->Anchor, D(2024, 12, 1));
  a->shift(+1);
  EXPECT_EQ(a->Anchor, D(2025, 1, 1));

  a->Yearly = true;
  a->Anchor = D(2025, 1, 1);
  a->Page = 2;
  a->shift(+1);
  EXPECT_EQ(a->Anchor, D(2026, 1, 1));
  EXPECT_EQ(a->Page, 0);
  a->Anchor = D(2025, 7, 1);  // a month inside the year still steps to 1 January
  a->shift(-1);
  EXPECT_EQ(a->Anchor, D(2024, 1, 1));
}

TEST_F(AppCore, PeriodAndBalanceDay) {
  struct Case {
    bool yearly;
    Day anchor;
    Day start, end;
    std::string label;
    Day day;
    std::string caption;
  };
  // Today is 15 March 2025.
  const Case cases[] = {
      {false, D(2025, 3, 1), D(2025, 3, 1), D(2025, 4, 1), "March 2025", D(2025, 3, 15), "Balance to date"},
      {false, D(2025, 4, 1), D(2025, 4, 1), D(2025, 5, 1), "April 2025", D(2025, 3, 15), "Balance to date"},
      {false, D(2025, 2, 1), D(2025, 2, 1), D(2025, 3, 1), "February 2025", D(2025, 2, 28),
       "Balance at end of Feb 2025"},
      {false, D(2024, 12, 1), D(2024, 12, 1), D(2025, 1, 1), "December 2024", D(2024, 12, 31),
       "Balance at end of Dec 2024"},
      {true, D(2025, 1, 1), D(2025, 1, 1), D(2026, 1, 1), "2025", D(2025, 3, 15), "Balance to date"},
      {true, D(2026, 1, 1), D(2026, 1, 1), D(2027, 1, 1), "2026", D(2025, 3, 15), "Balance to date"},
      {true, D(2023, 1, 1), D(2023, 1, 1), D(2024, 1, 1), "2023", D(2023, 12, 31), "Balance at end of 2023"},
  };
  auto a = NewAppOn("pp", &now);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    a->Yearly = c.yearly;
    a->Anchor = c.anchor;
    const App::Period p = a->period();
    EXPECT_EQ(p.start, c.start);
    EXPECT_EQ(p.end, c.end);
    EXPECT_EQ(p.label, c.label);
    const auto [day, caption] = a->balanceDay();
    EXPECT_EQ(day, c.day);
    EXPECT_EQ(caption, c.caption);
  }
  // The last day of the period being today still counts as "to date".
  now = At(absl::CivilSecond(2025, 3, 31, 8, 0, 0));
  a->Yearly = false;
  a->Anchor = D(2025, 3, 1);
  EXPECT_EQ(a->balanceDay().second, "Balance to date");
}

TEST_F(AppCore, MonthAndYearSwitch) {
  auto a = NewAppOn("pp", &now);
  a->OnExit = [] {};
  a->SetBase(nullptr);

  // Yearly view of the current year: MONTH returns to the current month.
  a->Anchor = D(2025, 1, 1);
  a->Render();
  ASSERT_TRUE(testing::Tap(*a, "YEAR"));
  EXPECT_TRUE(a->Yearly);
  EXPECT_EQ(a->Anchor, D(2025, 1, 1));
  a->Render();
  a->Page = 4;
  ASSERT_TRUE(testing::Tap(*a, "MONTH"));
  EXPECT_FALSE(a->Yearly);
  EXPECT_EQ(a->Anchor, D(2025, 3, 1));
  EXPECT_EQ(a->Page, 0);

  // Yearly view of another year: MONTH keeps the month the anchor holds,
  // 1 January after an arrow step.
  a->Render();
  ASSERT_TRUE(testing::Tap(*a, "YEAR"));
  a->Render();
  ASSERT_TRUE(testing::Tap(*a, "<"));
  EXPECT_EQ(a->Anchor, D(2024, 1, 1));
  a->Render();
  ASSERT_TRUE(testing::Tap(*a, "MONTH"));
  EXPECT_FALSE(a->Yearly);
  EXPECT_EQ(a->Anchor, D(2024, 1, 1));

  // MONTH in the monthly view changes nothing.
  a->Anchor = D(2023, 6, 1);
  a->Page = 2;
  a->Render();
  ASSERT_TRUE(testing::Tap(*a, "MONTH"));
  EXPECT_EQ(a->Anchor, D(2023, 6, 1));
  EXPECT_EQ(a->Page, 2);
}

TEST_F(AppCore, SetBaseChoosesThePhonesDefaultOnceAndDropsAVanishedFilter) {
  auto a = NewAppOn("pp", &now);
  // The placeholder (no base): its one default account becomes the filter.
  a->SetBase(nullptr);
  ASSERT_NE(a->L, nullptr);
  EXPECT_EQ(a->Profile, "Personal");

  // The first ledger from the phone picks the phone's default account, here
  // "Joint", although "Personal" exists too.
  a->SetBase(MakeLedger({"Joint", "Personal"}, {}));
  EXPECT_EQ(a->Profile, "Joint");
  EXPECT_EQ(a->Base->Profiles.size(), 2u);

  // Later syncs keep the filter while its account exists, whatever the
  // phone's default is by then.
  a->SetBase(MakeLedger({"Personal", "Joint"}, {}));
  EXPECT_EQ(a->Profile, "Joint");

  // Exact names only: "joint" is another account, so the filter falls back
  // to all accounts and stays there.
  a->SetBase(MakeLedger({"joint", "Personal"}, {}));
  EXPECT_EQ(a->Profile, "");
  a->SetBase(MakeLedger({"Personal"}, {}));
  EXPECT_EQ(a->Profile, "");

  // The first call takes the last default profile.
  auto b = NewAppOn("pp", &now);
  auto l = std::make_shared<ledger::Ledger>();
  l->Profiles = {{"A", true, 0}, {"B", false, 0}, {"C", true, 0}};
  b->SetBase(l);
  EXPECT_EQ(b->Profile, "C");
}

TEST_F(AppCore, AnAccountTheUserChoseIsNeverOverriddenByThePhonesDefault) {
  struct Case {
    const char* name;
    const char* chosen;  // nullptr: the user picks nothing
    const char* want;
  } cases[] = {
      {"no choice: the phone's default", nullptr, "Joint"},
      {"the placeholder's account, picked again", "Personal", "Personal"},
      {"all accounts", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = NewAppOn("pp", &now);
    a->SetBase(nullptr);
    if (c.chosen) a->chooseAccount(c.chosen);
    a->SetBase(MakeLedger({"Joint", "Personal"}, {}));
    EXPECT_EQ(a->Profile, c.want);
  }
}

TEST_F(AppCore, SetBaseMergesTheTabletEntries) {
  auto a = NewAppOn("pp", &now);
  a->Store.Entries.push_back({"20250310T120000.000000000", false, "2025-03-10", 12.5, "Food", "Cash", ""});
  a->SetBase(MakeLedger({"Personal"}, {{false, D(2025, 3, 1), "Rent", 900}}));
  ASSERT_EQ(a->L->Txs.size(), 2u);
  EXPECT_EQ(a->L->Txs[1].ID, "20250310T120000.000000000");
  EXPECT_EQ(a->Base->Txs.size(), 1u);  // the base is never changed
}

TEST_F(AppCore, LocalStatusCountsEntries) {
  auto a = NewAppOn("pp", &now);
  EXPECT_EQ(a->LocalStatus(), "Saved on this tablet \u00b7 0 entries");
  a->Store.Entries.resize(1);
  EXPECT_EQ(a->LocalStatus(), "Saved on this tablet \u00b7 1 entry");
  a->Store.Entries.resize(2);
  EXPECT_EQ(a->LocalStatus(), "Saved on this tablet \u00b7 2 entries");
}

TEST_F(AppCore, SyncStatusTexts) {
  auto toronto = LoadZone("America/Toronto");
  ASSERT_TRUE(toronto.has_value());
  ledger::Ledger l;
  l.Txs.resize(1234);
  const auto t = At(absl::CivilSecond(2025, 3, 5, 19, 7, 0));  // 2:07 PM in Toronto
  struct Case {
    const char* device;
    Seconds last;
    std::string want;
  };
  const Seconds stamp = std::chrono::sys_days(D(2025, 3, 4)) + std::chrono::hours(0) + std::chrono::minutes(5);
  const Case cases[] = {
      {"pp", kZeroTime, "Synced Mar 5, 2:07 PM \u00b7 1234 transactions"},
      // The phone's stamp is shown as written, not converted.
      {"pp", stamp, "Synced Mar 5, 2:07 PM \u00b7 last phone entry Mar 4, 12:05 AM \u00b7 1234 transactions"},
      {"move", kZeroTime, "Synced Mar 5, 2:07 PM"},
      {"move", stamp, "Synced Mar 5, 2:07 PM \u00b7 phone Mar 4, 12:05 AM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    SetDevice(c.device);
    l.LastEvent = c.last;
    EXPECT_EQ(SyncStatus(l, t, *toronto), c.want);
  }
  SetDevice("pp");
  l.LastEvent = kZeroTime;
  EXPECT_EQ(SyncStatus(l, At(absl::CivilSecond(2025, 12, 31, 12, 0, 0)), absl::UTCTimeZone()),
            "Synced Dec 31, 12:00 PM \u00b7 1234 transactions");
}

TEST_F(AppCore, TouchRunsTheLastRegisteredTargetUnderThePoint) {
  auto a = NewAppOn("pp", &now);
  std::string ran;
  a->addHit(0, 0, 100, 100, [&] { ran += "a"; });
  a->addHit(50, 50, 150, 150, [&] { ran += "b"; });
  struct Case {
    int x, y;
    bool hit;
    std::string ran;
  };
  const Case cases[] = {
      {10, 10, true, "a"},   {60, 60, true, "b"},  {120, 120, true, "b"}, {99, 49, true, "a"},
      {100, 10, false, ""},  {10, 100, false, ""}, {150, 60, false, ""},  {-1, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    ran.clear();
    EXPECT_EQ(a->Touch(c.x, c.y), c.hit);
    EXPECT_EQ(ran, c.ran);
  }
}

TEST_F(AppCore, ScreenKeyPrefersBackupsThenEditorThenSetup) {
  auto a = NewAppOn("pp", &now);
  EXPECT_EQ(a->ScreenKey(), 0);
  a->Tab = 2;
  EXPECT_EQ(a->ScreenKey(), 2);
  a->OpenSetup();
  EXPECT_EQ(a->Tab, 3);
  EXPECT_TRUE(a->su.has_value());
  EXPECT_EQ(a->ScreenKey(), 103);
  a->ed.emplace();
  EXPECT_EQ(a->ScreenKey(), 102);
  a->OpenBackups();
  EXPECT_EQ(a->ScreenKey(), 101);
}

TEST_F(AppCore, OpenSetupStartsAfreshAndTheTabKeepsIt) {
  auto a = NewAppOn("pp", &now);
  a->SetBase(nullptr);
  a->OpenSetup();
  a->su->kind = 2;
  a->Tab = 0;
  a->Render();
  ASSERT_TRUE(testing::Tap(*a, "SET UP"));
  EXPECT_EQ(a->Tab, 3);
  EXPECT_EQ(a->su->kind, 2);
  a->OpenSetup();
  EXPECT_EQ(a->su->kind, 0);
}

TEST_F(AppCore, RenderGivesAScreenSizedFrameAndReusesIt) {
  for (const char* device : {"pp", "move", "pure"}) {
    SCOPED_TRACE(device);
    auto a = NewAppOn(device, &now);
    a->SetBase(nullptr);
    auto first = a->Render();
    EXPECT_EQ(first.size(), size_t(Device().ScreenW) * Device().ScreenH * 4);
    const uint8_t* data = first.data();
    const size_t hitsAfterFirst = a->hits.size();
    auto second = a->Render();
    EXPECT_EQ(second.data(), data);
    EXPECT_EQ(a->hits.size(), hitsAfterFirst);  // rebuilt, not appended
  }
}

}  // namespace
}  // namespace quorlin::app
