// Folders and files that are not what the program expects: a backups folder
// it may not write, and an entries.json that is a directory. Each failure
// comes back as an error value with the path in it, and nothing that was
// there is changed or lost.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "backup/backup.h"
#include "base/device.h"
#include "faults/faults.h"
#include "ledger/ledger.h"
#include "store/store.h"
#include "store/temp_dir.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using faults::ReadAll;

const absl::CivilSecond kMorning(2024, 4, 2, 9, 30, 0);

// Only the category varies, which is how the tests tell old backups from new ones.
store::Store oneEntry(const std::string& category) {
  store::Store s;
  s.Entries.push_back({.ID = "20240402T093000.000000001", .Income = false, .Date = "2024-04-02", .Amount = 7.25,
                       .Category = category, .Account = "Cash"});
  return s;
}

// Every file under dir with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Directories map to "<dir>", so a folder added or removed inside also changes the snapshot.
    out[e.path().string()] = e.is_regular_file() ? ReadAll(e.path().string()) : "<dir>";
  }
  return out;
}

class ReadOnlyBackups : public ::testing::Test {
 protected:
  void SetUp() override {
    // One manual and one automatic backup are made a day before kMorning, so new backups would get
    // other names.
    ASSERT_TRUE(backup::Backup(backups, oneEntry("Old"), absl::CivilSecond(2024, 4, 1, 8, 0, 0)));
    ASSERT_TRUE(backup::AutoBackup(backups, oneEntry("Old"), absl::CivilSecond(2024, 4, 1, 8, 0, 0)));
    // Mode 0500 allows listing and reading but no creating, renaming or deleting.
    ASSERT_EQ(::chmod(backups.c_str(), 0500), 0);
    before = snapshot(backups);
  }
  // Write permission is restored so that the temporary folder can be removed afterwards.
  void TearDown() override { ::chmod(backups.c_str(), 0700); }

  quorlin::testing::TempDir dir;
  // This member is declared after dir, so dir is already built when its Path is called.
  const std::string backups = dir.Path("backups");
  std::map<std::string, std::string> before;
};

TEST_F(ReadOnlyBackups, WritesAndDeletesFailAndLeaveTheFolderAsItWas) {
  // Without this, root would write into the folder anyway and every case would succeed.
  faults::NoPermissionOverride asUser;
  struct Case {
    const char* what;
    std::function<Status()> run;
  };
  const std::vector<Case> cases = {
      {"manual backup", [&]() -> Status {
         auto n = backup::Backup(backups, oneEntry("New"), kMorning);
         // Backup returns a value or an error, so it is turned into a Status here.
         return n ? Status() : Fail(n.error());
       }},
      {"automatic backup", [&] { return backup::AutoBackup(backups, oneEntry("New"), kMorning); }},
      {"delete", [&] { return backup::DeleteBackup(backups, "manual-20240401-080000.json"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Status st = c.run();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Code(), EACCES) << st.error().Text();
    EXPECT_NE(st.error().Text().find(backups), std::string::npos) << st.error().Text();
    // Each case is compared with the same snapshot, so no case may leave even a partial file
    // behind.
    EXPECT_EQ(snapshot(backups), before);
  }
  // Reading still works: the list and a restore.
  auto listed = backup::ListBackups(backups);
  // Two, the manual and the automatic backup from SetUp.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].Entries, 1);
  auto restored = backup::LoadBackup(backups, listed[0].Name);
  ASSERT_TRUE(restored);
  // "Old" shows that the restore read the backup made before the folder became read-only.
  EXPECT_EQ(restored->Entries[0].Category, "Old");
}

TEST_F(ReadOnlyBackups, SavesStillWorkAndTheBackupsScreenSaysWhyItCannot) {
  const std::string entries = dir.Path("entries.json");
  SetDevice("pp");
  auto app = app::App::New(absl::UTCTimeZone());
  Clock::time_point now = absl::ToChronoTime(absl::FromCivil(kMorning, absl::UTCTimeZone()));
  app->Now = [&now] { return now; };
  app->BackupDir = app->BackupDirShown = backups;
  std::vector<std::string> log;
  app->OnSave = [&](const store::Store& s) -> Status {
    if (auto saved = s.Save(entries); !saved) {
      log.push_back("save: " + saved.error().Text());
      return saved;
    }
    if (auto b = backup::AutoBackup(backups, s, kMorning); !b) log.push_back("auto backup: " + b.error().Text());
    return {};
  };
  auto base = std::make_shared<ledger::Ledger>();
  base->Profiles.push_back({"Personal", true, 0});
  app->SetBase(base);

  // Taken only after the app is set up, so just the saves run without the override.
  faults::NoPermissionOverride asUser;
  app->Store = oneEntry("Food");
  // The entries are saved; only the day's backup is missing, and that is
  // logged, not shown.
  EXPECT_TRUE(app->persist());
  EXPECT_FALSE(app->Failed);
  EXPECT_EQ(app->Status, "Saved on this tablet \u00b7 1 entry");
  ASSERT_EQ(log.size(), 1u);
  // The day's backup can fail while making its folder or while opening its file; either way the
  // log line names the call that failed.
  EXPECT_TRUE(log[0].starts_with("auto backup: mkdir ") || log[0].starts_with("auto backup: open "))
      << log[0];
  auto saved = store::LoadStore(entries);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->Entries, app->Store.Entries);

  app->OpenBackups();
  // The manual backup from the backups screen has to report its failure there, and the folder must
  // stay as it was.
  app->backupNow();
  ASSERT_TRUE(app->bk);
  EXPECT_TRUE(app->bk->failed);
  EXPECT_TRUE(app->bk->msg.starts_with("Backup failed: ")) << app->bk->msg;
  EXPECT_EQ(snapshot(backups), before);
}

TEST(EntriesFileIsADirectory, LoadingFailsAndSavingKeepsItAndThePreviousVersion) {
  quorlin::testing::TempDir dir;
  const std::string entries = dir.Path("entries.json");
  // A previous version from before the directory appeared.
  ASSERT_TRUE(faults::WriteAll(entries + ".bak", "{\"entries\":[]}"));
  // The directory is not empty, so nothing can replace it.
  fs::create_directory(entries);
  ASSERT_TRUE(faults::WriteAll(entries + "/inside", "kept"));

  auto loaded = store::LoadStore(entries);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().Code(), EISDIR);
  EXPECT_NE(loaded.error().Text().find(entries), std::string::npos);

  // The save fails without touching the directory, what it holds or the .bak file.
  auto st = oneEntry("Food").Save(entries);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().Text().find(entries), std::string::npos) << st.error().Text();
  EXPECT_TRUE(fs::is_directory(entries));
  EXPECT_EQ(ReadAll(entries + "/inside"), "kept");
  EXPECT_EQ(ReadAll(entries + ".bak"), "{\"entries\":[]}");
  // The new content is not lost either: it waits in the scratch file.
  auto pending = store::LoadStore(entries + ".new");
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->Entries, oneEntry("Food").Entries);
}

TEST(BackupFolderIsAFile, BackupsFailWithTheReason) {
  quorlin::testing::TempDir dir;
  const std::string backups = dir.Path("backups");
  // A regular file stands where the backups folder should be.
  ASSERT_TRUE(faults::WriteAll(backups, "not a folder"));
  auto st = backup::AutoBackup(backups, oneEntry("Food"), kMorning);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Code(), ENOTDIR);
  EXPECT_EQ(ReadAll(backups), "not a folder");
  // The listing gives no entries rather than an error.
  EXPECT_TRUE(backup::ListBackups(backups).empty());
}

}  // namespace
}  // namespace quorlin
