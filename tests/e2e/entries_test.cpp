// Entries typed on the real program through qtfb-sim, on both devices: an
// expense added with + ADD, the number pad, the pickers and the keyboard,
// then edited, then deleted with SURE?, and a category and an account made
// from the editor. After each step entries.json holds what the user did,
// and the day's automatic backup holds the store as the day's first save
// left it. Every screen on the way is the twin App's frame.
#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"
#include "e2e/twin.h"

namespace quorlin::e2e {
namespace {

class Entries : public ::testing::TestWithParam<std::string> {};

// The update band of the last partial update, from `ctl stats`.
struct Band {
  long y, h;
};
Band LastBand(Sim& sim) { return {Stat(sim, "y"), Stat(sim, "h")}; }

TEST_P(Entries, AddEditDeleteAndNewNames) {
  const fs::path dir = TestDir();
  WriteFile(dir / "config.json", R"({"timezone": "UTC"})");
  Sim sim;
  Program p(dir, GetParam());
  ASSERT_TRUE(sim.WaitUpdate(0));
  Twin twin(sim, GetParam(), dir);
  ASSERT_TRUE(twin.Shows());
  app::App& a = twin.App();
  const std::string today = FormatDay(a.Today());
  std::string stamp = today;
  std::erase(stamp, '-');
  const fs::path entries = dir / "entries.json";
  const fs::path autoJson = dir / "backups" / ("auto-" + stamp + ".json");
  const fs::path autoCsv = dir / "backups" / ("auto-" + stamp + ".csv");

  // + ADD opens the editor, a screen of its own: once the first screen has
  // had its refresh, the editor gets one more.
  ASSERT_TRUE(Eventually([&] { return Stat(sim, "full_refreshes") == 1; }));
  ASSERT_TRUE(twin.Tap("+ ADD"));
  EXPECT_TRUE(Eventually([&] { return Stat(sim, "full_refreshes") == 2; }));

  // Each key of the number pad redraws the amount's row and nothing else.
  const long fulls = Stat(sim, "full_updates");
  for (const char* key : {"1", "2", ".", "5"}) {
    ASSERT_TRUE(twin.Tap(key));
    const app::hit* amount = twin.Find("AMOUNT");
    ASSERT_NE(amount, nullptr);
    const Band b = LastBand(sim);
    EXPECT_EQ(twin.Last().count, 1) << key;
    EXPECT_GE(b.y, amount->y0) << key;
    EXPECT_LE(b.y + b.h, amount->y1) << key;
  }
  EXPECT_EQ(Stat(sim, "full_updates"), fulls);
  EXPECT_EQ(a.ed->amount, "12.5");

  // A category from its picker leads to the note; the account from its own.
  ASSERT_TRUE(twin.Tap("CATEGORY"));
  ASSERT_TRUE(twin.Tap("Groceries"));
  ASSERT_TRUE(twin.Type("market"));
  ASSERT_TRUE(twin.Tap("DONE"));
  ASSERT_TRUE(twin.Tap("ACCOUNT"));
  ASSERT_TRUE(twin.Tap("Personal"));
  EXPECT_FALSE(fs::exists(entries));  // nothing is stored before SAVE
  ASSERT_TRUE(twin.Tap("SAVE"));
  EXPECT_FALSE(a.ed);

  const store::Store first = LoadFile(entries);
  ASSERT_EQ(first.Entries.size(), 1u);
  const store::Entry added = first.Entries[0];
  EXPECT_EQ(added, (store::Entry{added.ID, false, today, 12.5, "Groceries", "Personal", "Market"}));
  EXPECT_EQ(added.ID.size(), std::string("20260105T143005.123456789").size());
  // The day's first save made the day's automatic backup of the same store.
  EXPECT_EQ(LoadFile(autoJson), first);
  const std::string firstCsv =
      "Date,Type,Amount,Category,Account,Note\n" + today + ",Expense,12.50,Groceries,Personal,Market\n";
  EXPECT_EQ(ReadFile(autoCsv), firstCsv);

  // The entry's row on the overview opens it again; a new amount keeps its
  // ID. Later saves leave the automatic backup as it was.
  auto rows = twin.Rows();
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(twin.TapHit(rows[0]));
  ASSERT_TRUE(a.ed && !a.ed->isNew);
  ASSERT_TRUE(twin.Tap("AMOUNT"));
  ASSERT_TRUE(twin.Tap("DEL"));
  ASSERT_TRUE(twin.Tap("DEL"));
  ASSERT_TRUE(twin.Tap("0"));
  ASSERT_TRUE(twin.Tap("SAVE"));
  store::Store edited = LoadFile(entries);
  ASSERT_EQ(edited.Entries.size(), 1u);
  store::Entry want = added;
  want.Amount = 120;
  EXPECT_EQ(edited.Entries[0], want);
  EXPECT_EQ(LoadFile(autoJson), first);
  EXPECT_EQ(ReadFile(autoCsv), firstCsv);

  // DELETE asks first; only SURE? deletes.
  ASSERT_TRUE(twin.TapHit(twin.Rows().at(0)));
  ASSERT_TRUE(twin.Tap("DELETE"));
  EXPECT_TRUE(a.ed->confirm);
  EXPECT_EQ(LoadFile(entries).Entries.size(), 1u);
  ASSERT_TRUE(twin.Tap("DELETE"));  // now reading SURE?
  EXPECT_FALSE(a.ed);
  EXPECT_TRUE(LoadFile(entries).Entries.empty());
  EXPECT_TRUE(twin.Rows().empty());

  // A category and an account made from the editor are stored at once,
  // before the entry that uses them.
  ASSERT_TRUE(twin.Tap("+ ADD"));
  ASSERT_TRUE(twin.Tap("7"));
  ASSERT_TRUE(twin.Tap("CATEGORY"));
  ASSERT_TRUE(twin.Tap("+ NEW CATEGORY"));
  ASSERT_TRUE(twin.Type("tea"));
  ASSERT_TRUE(twin.Tap("DONE"));
  store::Store named = LoadFile(entries);
  EXPECT_EQ(named.Categories.Expense, std::vector<std::string>{"Tea"});
  EXPECT_TRUE(named.Entries.empty());
  ASSERT_TRUE(twin.Tap("ACCOUNT"));
  ASSERT_TRUE(twin.Tap("+ NEW ACCOUNT"));
  ASSERT_TRUE(twin.Type("cash"));
  ASSERT_TRUE(twin.Tap("DONE"));
  EXPECT_EQ(LoadFile(entries).Accounts, std::vector<std::string>{"Cash"});
  ASSERT_TRUE(twin.Tap("SAVE"));

  const store::Store last = LoadFile(entries);
  ASSERT_EQ(last.Entries.size(), 1u);
  EXPECT_EQ(last.Entries[0], (store::Entry{last.Entries[0].ID, false, today, 7, "Tea", "Cash", ""}));
  EXPECT_NE(last.Entries[0].ID, added.ID);
  EXPECT_EQ(last.Categories.Expense, std::vector<std::string>{"Tea"});
  EXPECT_EQ(last.Accounts, std::vector<std::string>{"Cash"});
  EXPECT_EQ(a.Profile, "Cash");  // the filter follows the saved entry
  EXPECT_EQ(LoadFile(autoJson), first);
  EXPECT_EQ(ReadFile(autoCsv), firstCsv);

  sim.Ctl({"terminate"});
  EXPECT_EQ(p.Wait(std::chrono::seconds(10)), 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, Entries, ::testing::Values("pp", "move", "pure"), DeviceName);

}  // namespace
}  // namespace quorlin::e2e
