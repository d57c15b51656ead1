// The setup and backups screens of the real program through qtfb-sim, on
// both devices: names added and removed on the setup screen, a manual
// backup made, restored and deleted. The files on disk follow every step,
// and every screen on the way is the twin App's frame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "e2e/harness.h"
#include "e2e/twin.h"

namespace quorlin::e2e {
namespace {

class SetupAndBackups : public ::testing::TestWithParam<std::string> {};

std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The CSV copy's name beside a backup's NAME.json.
std::string Csv(const std::string& json) { return json.substr(0, json.size() - 5) + ".csv"; }

// The one name in after that is not in before.
std::string Added(const std::set<std::string>& before, const std::set<std::string>& after, std::string_view suffix) {
  std::string found;
  for (const auto& n : after) {
    if (!before.contains(n) && n.ends_with(suffix)) {
      EXPECT_TRUE(found.empty()) << "more than one new file: " << found << ", " << n;
      found = n;
    }
  }
  return found;
}

TEST_P(SetupAndBackups, NamesComeAndGoAndABackupIsRestored) {
  const fs::path dir = TestDir();
  const fs::path entries = dir / "entries.json";
  const fs::path backups = dir / "backups";
  WriteFile(dir / "config.json", R"({"timezone": "UTC"})");
  WriteFile(entries, R"({"entries":[)"
                     R"({"id":"20250101T100000.000000001","income":false,"date":"2025-01-01","amount":5,)"
                     R"("category":"Fuel","account":"Personal"},)"
                     R"({"id":"20250102T100000.000000001","income":true,"date":"2025-01-02","amount":100,)"
                     R"("category":"Salary","account":"Personal","note":"Pay"}]})");
  const store::Store start = LoadFile(entries);
  Sim sim;
  Program p(dir, GetParam());
  ASSERT_TRUE(sim.WaitUpdate(0));
  Twin twin(sim, GetParam(), dir);
  ASSERT_TRUE(twin.Shows());
  app::App& a = twin.App();

  // A manual backup holds the entries as they are, with its CSV copy.
  ASSERT_TRUE(twin.Tap("ACCOUNTS"));
  ASSERT_TRUE(twin.Tap("BACKUP & RESTORE"));
  ASSERT_TRUE(twin.Tap("SAVE BACKUP NOW"));
  const std::string manual = Added({}, FilesIn(backups), ".json");
  ASSERT_TRUE(manual.starts_with("manual-")) << manual;
  EXPECT_EQ(LoadFile(backups / manual), start);
  EXPECT_EQ(FilesIn(backups), (std::set<std::string>{manual, Csv(manual)}));
  EXPECT_EQ(a.bk->msg, "Backup saved: " + manual);
  ASSERT_TRUE(twin.Tap("CLOSE"));

  // The setup screen: an expense category from the suggestions, an income
  // category and an account typed; each is in entries.json at once.
  store::Store want = start;
  ASSERT_TRUE(twin.Tap("SET UP"));
  ASSERT_TRUE(twin.Tap("+ NEW CATEGORY"));
  ASSERT_TRUE(twin.Tap("Coffee"));
  want.Categories.Expense = {"Coffee"};
  EXPECT_EQ(LoadFile(entries), want);
  // The day's first save also made the day's automatic backup.
  const std::string autoName = Added({manual}, FilesIn(backups), ".json");
  ASSERT_TRUE(autoName.starts_with("auto-")) << autoName;
  EXPECT_EQ(LoadFile(backups / autoName), want);
  const store::Store firstSave = want;

  ASSERT_TRUE(twin.Tap("INCOME"));
  ASSERT_TRUE(twin.Tap("+ NEW CATEGORY"));
  ASSERT_TRUE(twin.Type("lottery"));
  ASSERT_TRUE(twin.Tap("DONE"));
  want.Categories.Income = {"Lottery"};
  EXPECT_EQ(LoadFile(entries), want);

  ASSERT_TRUE(twin.Tap("ACCOUNTS", 0));  // the kind tab; the tab bar's comes after it
  ASSERT_TRUE(twin.Tap("+ NEW ACCOUNT"));
  ASSERT_TRUE(twin.Type("cash"));
  ASSERT_TRUE(twin.Tap("DONE"));
  want.Accounts = {"Cash"};
  EXPECT_EQ(LoadFile(entries), want);

  // Removing takes REMOVE and then SURE?; a removed category is hidden.
  ASSERT_TRUE(twin.Tap("Cash"));
  ASSERT_TRUE(twin.Tap("REMOVE"));
  EXPECT_EQ(LoadFile(entries), want);
  ASSERT_TRUE(twin.Tap("SURE?"));
  want.Accounts.clear();
  EXPECT_EQ(LoadFile(entries), want);

  ASSERT_TRUE(twin.Tap("EXPENSES"));
  ASSERT_TRUE(twin.Tap("Coffee"));
  ASSERT_TRUE(twin.Tap("REMOVE"));
  ASSERT_TRUE(twin.Tap("SURE?"));
  want.Categories.Expense.clear();
  want.Hidden.Expense = {"Coffee"};
  EXPECT_EQ(LoadFile(entries), want);

  ASSERT_TRUE(twin.Tap("INCOME"));
  ASSERT_TRUE(twin.Tap("Lottery"));
  ASSERT_TRUE(twin.Tap("REMOVE"));
  ASSERT_TRUE(twin.Tap("SURE?"));
  want.Categories.Income.clear();
  want.Hidden.Income = {"Lottery"};
  EXPECT_EQ(LoadFile(entries), want);
  EXPECT_EQ(LoadFile(backups / autoName), firstSave);

  // RESTORE then SURE? on the manual backup (the latest, first in the list):
  // the entries come back as they were, and what they replaced is kept in
  // a new manual backup first.
  ASSERT_TRUE(twin.Tap("ACCOUNTS", 1));
  ASSERT_TRUE(twin.Tap("BACKUP & RESTORE"));
  ASSERT_TRUE(twin.Tap("RESTORE", 0));
  EXPECT_EQ(a.bk->confirm, manual);
  EXPECT_EQ(LoadFile(entries), want);
  const auto beforeRestore = FilesIn(backups);
  ASSERT_TRUE(twin.Tap("SURE?"));
  EXPECT_EQ(LoadFile(entries), start);
  const std::string previous = Added(beforeRestore, FilesIn(backups), ".json");
  ASSERT_TRUE(previous.starts_with("manual-")) << previous;
  EXPECT_EQ(LoadFile(backups / previous), want);
  EXPECT_EQ(LoadFile(backups / autoName), firstSave);

  // DELETE then SURE? on the newest backup removes both of its files.
  ASSERT_TRUE(twin.Tap("DELETE", 0));
  EXPECT_EQ(a.bk->del, previous);
  ASSERT_TRUE(fs::exists(backups / previous));
  ASSERT_TRUE(twin.Tap("SURE?"));
  EXPECT_EQ(FilesIn(backups), (std::set<std::string>{manual, Csv(manual), autoName, Csv(autoName)}));
  EXPECT_EQ(a.bk->msg, "Backup deleted");

  sim.Ctl({"terminate"});
  EXPECT_EQ(p.Wait(std::chrono::seconds(10)), 0);
}

// Backups a kill left without their CSV copies, on earlier days and of both
// kinds, have them soon after the first frame; one whose store file is
// damaged (or a named pipe) stays without, and the log says why.
TEST(BackupCopies, TheStartCompletesEveryBackupLeftWithoutItsCsvCopy) {
  const fs::path dir = TestDir();
  const fs::path backups = dir / "backups";
  fs::create_directories(backups);
  const std::string store = R"({"entries":[{"id":"20250101T100000.000000001","income":false,)"
                            R"("date":"2025-01-01","amount":5,"category":"Fuel","account":"Personal"}]})";
  const char* good[] = {"manual-20250101-090000.json", "auto-20250102.json", "auto-20250103.json"};
  for (const char* name : good) WriteFile(backups / name, store);
  WriteFile(backups / "manual-20250104-090000.json", "{");
  // A named pipe under a backup's name holds up nothing.
  ASSERT_EQ(::mkfifo((backups / "manual-20250105-090000.json").c_str(), 0600), 0);
  WriteFile(dir / "config.json", R"({"timezone": "UTC"})");
  Sim sim;
  Program p(dir, "pp");
  ASSERT_TRUE(sim.WaitUpdate(0));
  ASSERT_TRUE(Eventually([&] { return p.Log().find("a named pipe") != std::string::npos; })) << p.Log();
  for (const char* name : good) {
    EXPECT_EQ(ReadFile(backups / Csv(name)), "Date,Type,Amount,Category,Account,Note\n2025-01-01,Expense,5.00,Fuel,Personal,\n")
        << name;
  }
  EXPECT_FALSE(fs::exists(backups / "manual-20250104-090000.csv"));
  EXPECT_FALSE(fs::exists(backups / "manual-20250105-090000.csv"));
  EXPECT_NE(p.Log().find("backups: " + (backups / "manual-20250104-090000.json").string() + " is damaged: "),
            std::string::npos)
      << p.Log();
  EXPECT_NE(p.Log().find("backups: read " + (backups / "manual-20250105-090000.json").string() +
                         ": not a regular file (a named pipe)\n"),
            std::string::npos)
      << p.Log();
  sim.Ctl({"terminate"});
  EXPECT_EQ(p.Wait(std::chrono::seconds(10)), 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, SetupAndBackups, ::testing::Values("pp", "move", "pure"), DeviceName);

}  // namespace
}  // namespace quorlin::e2e
