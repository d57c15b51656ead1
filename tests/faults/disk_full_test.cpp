// A full disk while the program writes the files it must not lose:
// entries.json, a backup and cache.zip. Whatever fails, the file that was
// there stays whole, no half-written scratch file is left taking the last
// of the room, the failure comes back as an error (and reaches the status
// line where the program shows it), and a later write with room to spare
// saves everything that was kept in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "backup/backup.h"
#include "base/device.h"
#include "base/file.h"
#include "faults/faults.h"
#include "ledger/archive_maker.h"
#include "ledger/ledger.h"
#include "main/sync.h"
#include "store/store.h"
#include "store/temp_dir.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using faults::DiskFull;
using faults::ReadAll;

store::Store storeOf(int entries, const std::string& category) {
  store::Store s;
  for (int i = 0; i < entries; ++i) {
    s.Entries.push_back({.ID = "20240301T101010." + std::to_string(100000000 + i), .Income = i % 4 == 0,
                         .Date = "2024-03-0" + std::to_string(1 + i % 9), .Amount = 10.5 + i,
                         .Category = category, .Account = "Cash", .Note = "note " + std::to_string(i)});
  }
  s.entriesSeen = true;
  return s;
}

// Names in a folder, for "nothing else was left behind".
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// One file the program replaces whole, written once with room and then
// again on a full disk.
struct Replaced {
  const char* name;
  // Writes the store's version of the file into dir; the files it makes
  // (relative to dir) are the ones that must stay whole.
  std::function<Status(const std::string& dir, const store::Store&)> write;
  std::vector<std::string> files;
};

const absl::CivilSecond kNoon(2024, 3, 5, 12, 0, 0);

std::vector<Replaced> replacedFiles() {
  return {
      {"entries.json", [](const std::string& dir, const store::Store& s) { return s.Save(dir + "/entries.json"); },
       {"entries.json"}},
      // A backup written again under its name (as a manual backup of the
      // same store in the same second is).
      {"manual backup",
       [](const std::string& dir, const store::Store& s) {
         return backup::writeBackup(dir + "/backups", "manual-20240305-120000.json", s);
       },
       {"backups/manual-20240305-120000.json", "backups/manual-20240305-120000.csv"}},
      // The spreadsheet copy alone: a backup's store file is always the
      // larger of the two, so on a disk that fills up the copy is the one
      // that fails.
      {"CSV copy", [](const std::string& dir, const store::Store& s) { return backup::writeCSV(dir + "/copy.csv", s); },
       {"copy.csv"}},
      // cache.zip is written as the sync task writes it.
      {"cache.zip",
       [](const std::string& dir, const store::Store& s) {
         return file::ReplaceDurably(dir + "/cache.zip", *s.Encode(), 0600);
       },
       {"cache.zip"}},
  };
}

TEST(DiskFull, TheOldFileStaysWholeAndNoScratchFileIsLeft) {
  const store::Store before = storeOf(2, "Old"), after = storeOf(40, "New");
  for (const Replaced& r : replacedFiles()) {
    SCOPED_TRACE(r.name);
    quorlin::testing::TempDir dir;
    ASSERT_TRUE(r.write(dir.Dir(), before));
    std::vector<std::string> old;
    for (const auto& f : r.files) old.push_back(ReadAll(dir.Path(f)));
    const auto namesBefore = namesIn(dir.Dir());
    const std::string sub = fs::path(dir.Path(r.files[0])).parent_path().string();
    const auto subBefore = namesIn(sub);

    Status st;
    {
      // Room for a little more than the old version, far less than the new.
      DiskFull full(old[0].size() + 64);
      st = r.write(dir.Dir(), after);
    }
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().Text().find("File too large"), std::string::npos) << st.error().Text();
    for (size_t i = 0; i < r.files.size(); ++i) EXPECT_EQ(ReadAll(dir.Path(r.files[i])), old[i]) << r.files[i];
    EXPECT_EQ(namesIn(dir.Dir()), namesBefore);
    EXPECT_EQ(namesIn(sub), subBefore);

    // With room again the same write goes through.
    ASSERT_TRUE(r.write(dir.Dir(), after));
    EXPECT_NE(ReadAll(dir.Path(r.files[0])), old[0]);
  }
}

TEST(DiskFull, AFailedSaveShowsOnTheStatusLineAndLosesNoEntry) {
  quorlin::testing::TempDir dir;
  const std::string entries = dir.Path("entries.json"), backups = dir.Path("backups");
  SetDevice("pp");
  auto app = app::App::New(absl::UTCTimeZone());
  Clock::time_point now = absl::ToChronoTime(absl::FromCivil(kNoon, absl::UTCTimeZone()));
  app->Now = [&now] { return now; };
  app->BackupDir = app->BackupDirShown = backups;
  std::vector<std::string> log;
  // What the program's OnSave does, with its log lines kept here.
  app->OnSave = [&](const store::Store& s) -> Status {
    if (auto saved = s.Save(entries); !saved) {
      log.push_back("save: " + saved.error().Text());
      return saved;
    }
    if (auto b = backup::AutoBackup(backups, s, kNoon); !b) log.push_back("auto backup: " + b.error().Text());
    return {};
  };
  auto base = std::make_shared<ledger::Ledger>();
  base->Profiles.push_back({"Personal", true, 0});
  app->SetBase(base);

  app->Store = storeOf(1, "Food");
  ASSERT_TRUE(app->persist());
  const std::string saved = ReadAll(entries);

  app->Store.Entries.push_back(storeOf(30, "Rent").Entries.back());
  bool ok = true;
  {
    DiskFull full(saved.size() + 16);
    ok = app->persist();
  }
  EXPECT_FALSE(ok);
  EXPECT_TRUE(app->Failed);
  EXPECT_TRUE(app->Status.starts_with("Could not save: write " + entries + ".new: File too large")) << app->Status;
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("save: write ")) << log[0];
  // The file on the disk is the last good one; the new entry is still in
  // the store and on the screen.
  EXPECT_EQ(ReadAll(entries), saved);
  EXPECT_FALSE(fs::exists(entries + ".new"));
  EXPECT_EQ(app->Store.Entries.size(), 2u);
  size_t shown = 0;
  for (const auto& tx : app->L->Txs) shown += !tx.ID.empty();
  EXPECT_EQ(shown, 2u);

  // The next save with room writes both entries.
  ASSERT_TRUE(app->persist());
  auto back = store::LoadStore(entries);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Entries, app->Store.Entries);
}

TEST(DiskFull, ASyncThatCannotWriteTheCacheKeepsTheOldOneAndItsLedger) {
  quorlin::testing::TempDir dir;
  const std::string cache = dir.Path("cache.zip");
  const std::string record = ledger::fixture::RecordFile(
      {{"20240301090000", R"({"entity":"Transaction","action":0,"type":"Expense","date":"2024-03-01",)"
                          R"("categoryName":"Food","amount":12.5,"note":")" + std::string(3000, 'x') + R"("})"}});
  // Stored, not compressed, so the archive is larger than the room left.
  const std::string archive = ledger::fixture::Zip({{"1", record, false, ZIP_CM_STORE}});
  const std::string old = "an older archive";
  ASSERT_TRUE(faults::WriteAll(cache, old));

  faults::LoopbackServer server(archive);
  program::SyncResult r;
  {
    DiskFull full(1024);
    r = program::RunSync({server.Link(), MakeDay(2024, 3, 5), cache, std::chrono::seconds(30)});
  }
  ASSERT_FALSE(r.err) << r.err->Text();
  ASSERT_TRUE(r.l);
  EXPECT_EQ(r.l->Txs.size(), 1u);
  EXPECT_EQ(ReadAll(cache), old);
  EXPECT_FALSE(fs::exists(cache + ".new"));
}

}  // namespace
}  // namespace quorlin
