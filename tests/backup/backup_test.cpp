#include "backup/backup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/file.h"
#include "store/temp_dir.h"

namespace quorlin::backup {
namespace {

namespace fs = std::filesystem;
using quorlin::testing::TempDir;
using store::Entry;
using store::Store;

Store storeWith(int entries) {
  Store s;
  for (int i = 0; i < entries; ++i) {
    s.Entries.push_back({.ID = std::to_string(i), .Income = false, .Date = "2024-01-01", .Amount = 1.0 + i,
                         .Category = "Food", .Account = "Cash"});
  }
  return s;
}

std::string readFile(const std::string& path) { return file::Read(path, 1 << 20).value_or("<missing>"); }

void writeFile(const std::string& path, std::string_view text) { ASSERT_TRUE(file::WriteSynced(path, text, 0644)); }

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

absl::CivilSecond at(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return absl::CivilSecond(y, m, d, h, mi, s); }

Seconds time(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  return Seconds(MakeDay(y, m, d)) + std::chrono::hours(h) + std::chrono::minutes(mi) + std::chrono::seconds(s);
}

TEST(BackupWrite, ManualBackupWritesTheStoreAndItsCsvCopy) {
  TempDir dir;
  const std::string folder = dir.Path("a/backups");
  Store s = storeWith(2);
  auto name = Backup(folder, s, at(2024, 3, 7, 9, 5, 1));
  ASSERT_TRUE(name) << name.error().Text();
  EXPECT_EQ(*name, "manual-20240307-090501.json");
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"manual-20240307-090501.csv", "manual-20240307-090501.json"}));
  EXPECT_EQ(readFile(folder + "/" + *name), *s.Encode());
  EXPECT_EQ(readFile(folder + "/manual-20240307-090501.csv"), FormatCSV(s));
  struct stat st{};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);

  // A second one of the same store in the same second replaces the first
  // and leaves no ".bak".
  ASSERT_EQ(Backup(folder, s, at(2024, 3, 7, 9, 5, 1)), *name);
  EXPECT_EQ(filesIn(folder).size(), 2u);
  EXPECT_EQ(readFile(folder + "/" + *name), *s.Encode());
}

// Two restores in one second each back up the entries they replace: the
// second backup must not cost the first, or the entries from before the
// first restore would be in no file any more.
TEST(BackupWrite, ABackupOfOtherEntriesInTheSameSecondTakesTheNextFreeSecond) {
  TempDir dir;
  const std::string folder = dir.Dir();
  const Store before = storeWith(1), restored = storeWith(2), again = storeWith(3);
  // The last second of a day passes on to the next day's first.
  const absl::CivilSecond t = at(2024, 12, 31, 23, 59, 59);
  EXPECT_EQ(Backup(folder, before, t), "manual-20241231-235959.json");
  EXPECT_EQ(Backup(folder, restored, t), "manual-20250101-000000.json");
  EXPECT_EQ(Backup(folder, again, t), "manual-20250101-000001.json");
  // The same entries again: that earlier backup is written anew in place.
  EXPECT_EQ(Backup(folder, restored, t), "manual-20250101-000000.json");
  // A name held by something that cannot be read is passed over too.
  ASSERT_EQ(::mkfifo((folder + "/manual-20250101-000002.json").c_str(), 0600), 0);
  EXPECT_EQ(Backup(folder, storeWith(4), at(2025, 1, 1, 0, 0, 2)), "manual-20250101-000003.json");

  for (const auto& [name, s] : std::vector<std::pair<std::string, Store>>{
           {"manual-20241231-235959", before}, {"manual-20250101-000000", restored},
           {"manual-20250101-000001", again}, {"manual-20250101-000003", storeWith(4)}}) {
    EXPECT_EQ(readFile(folder + "/" + name + ".json"), *s.Encode()) << name;
    EXPECT_EQ(readFile(folder + "/" + name + ".csv"), FormatCSV(s)) << name;
  }
  EXPECT_EQ(filesIn(folder).size(), 9u);
}

TEST(BackupWrite, FailuresComeBackToTheCaller) {
  TempDir dir;
  writeFile(dir.Path("plain"), "x");
  EXPECT_FALSE(Backup(dir.Path("plain"), Store{}, at(2024, 1, 1)));
  EXPECT_FALSE(Backup(dir.Path("plain/below"), Store{}, at(2024, 1, 1)));

  // The CSV step fails, the store file stays.
  fs::create_directories(dir.Path("b/auto-20240101.csv"));
  auto st = AutoBackup(dir.Path("b"), storeWith(1), at(2024, 1, 1));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Code(), EISDIR);
  EXPECT_EQ(readFile(dir.Path("b/auto-20240101.json")), *storeWith(1).Encode());
}

TEST(BackupAuto, OnePerDayHoldingTheFirstSaveOfTheDay) {
  TempDir dir;
  const std::string folder = dir.Dir();
  ASSERT_TRUE(AutoBackup(folder, storeWith(1), at(2024, 5, 1, 8)));
  ASSERT_TRUE(AutoBackup(folder, storeWith(2), at(2024, 5, 1, 12)));
  ASSERT_TRUE(AutoBackup(folder, storeWith(3), at(2024, 5, 1, 23, 59, 59)));
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"auto-20240501.csv", "auto-20240501.json"}));
  EXPECT_EQ(readFile(folder + "/auto-20240501.json"), *storeWith(1).Encode());
}

// A kill between the day's store file and its CSV copy: the next save
// makes the copy, from the store file (the day's first save, not the store
// of now), and the scratch file the kill left goes.
TEST(BackupAuto, TheNextSaveCompletesADayLeftWithoutItsCsvCopy) {
  TempDir dir;
  const std::string folder = dir.Dir();
  ASSERT_TRUE(AutoBackup(folder, storeWith(1), at(2024, 5, 1, 8)));
  ASSERT_TRUE(fs::remove(folder + "/auto-20240501.csv"));
  writeFile(folder + "/auto-20240501.csv.new", "Date,Ty");

  ASSERT_TRUE(AutoBackup(folder, storeWith(2), at(2024, 5, 1, 12)));
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"auto-20240501.csv", "auto-20240501.json"}));
  EXPECT_EQ(readFile(folder + "/auto-20240501.json"), *storeWith(1).Encode());
  EXPECT_EQ(readFile(folder + "/auto-20240501.csv"), FormatCSV(storeWith(1)));

  // A store file that cannot be read leaves its day as it is, with the reason.
  fs::remove(folder + "/auto-20240501.csv");
  writeFile(folder + "/auto-20240501.json", "{\"entries\": 7}");
  auto st = AutoBackup(folder, storeWith(3), at(2024, 5, 1, 13));
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with(folder + "/auto-20240501.json is damaged: ")) << st.error().Text();
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"auto-20240501.json"}));
}

// A kill between a backup's two files, on any day and of either kind: the
// start completes the copy from the store file, leaves a copy that is there
// as it is, and lists a backup whose copy cannot be made as having none.
TEST(BackupComplete, EveryBackupWithoutItsCsvCopyGetsOneFromItsStoreFile) {
  TempDir dir;
  const std::string folder = dir.Dir();
  struct Case {
    const char* stem;
    bool csvThere;  // before the start
    bool damaged;   // store file that does not decode
  } cases[] = {
      {"manual-20240301-101500", false, false}, {"auto-20240302", false, false},
      {"auto-20240501", false, false},          {"manual-20240502-080000", true, false},
      {"auto-20240503", false, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string path = folder + "/" + c.stem;
    writeFile(path + ".json", c.damaged ? "{\"entries\": 7}" : *storeWith(static_cast<int>(i) + 1).Encode());
    if (c.csvThere) writeFile(path + ".csv", "kept as it is\n");
  }
  writeFile(folder + "/manual-20240301-101500.csv.new", "Date,Ty");  // what the kill left

  const std::vector<Error> failed = CompleteCopies(folder);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_TRUE(failed[0].Text().starts_with(folder + "/auto-20240503.json is damaged: ")) << failed[0].Text();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.stem);
    const std::string csv = folder + "/" + c.stem + ".csv";
    if (c.damaged) {
      EXPECT_FALSE(fs::exists(csv));
    } else {
      EXPECT_EQ(readFile(csv), c.csvThere ? "kept as it is\n" : FormatCSV(storeWith(static_cast<int>(i) + 1)));
    }
  }
  EXPECT_FALSE(fs::exists(folder + "/manual-20240301-101500.csv.new"));
  for (const BackupInfo& b : ListBackups(folder)) EXPECT_EQ(HasCSV(folder, b.Name), b.Name != "auto-20240503.json") << b.Name;
  EXPECT_TRUE(CompleteCopies(folder + "/none").empty()) << "no folder, nothing to complete";
}

TEST(BackupAuto, KeepsFourteenAutomaticAndEveryManualBackup) {
  TempDir dir;
  const std::string folder = dir.Dir();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Backup(folder, Store{}, at(2020, 1, 1, 0, 0, i)));
  for (int d = 1; d <= 15; ++d) ASSERT_TRUE(AutoBackup(folder, Store{}, at(2024, 6, d)));
  auto list = ListBackups(folder);
  ASSERT_EQ(list.size(), 17u);
  EXPECT_EQ(list[13].Name, "auto-20240602.json");
  EXPECT_EQ(list[14].Name, "manual-20200101-000002.json");
  EXPECT_FALSE(fs::exists(folder + "/auto-20240601.json"));
  EXPECT_FALSE(fs::exists(folder + "/auto-20240601.csv"));
  EXPECT_EQ(filesIn(folder).size(), 34u);
}

TEST(BackupList, ListsOnlyNamesThatReadLatestFirst) {
  TempDir dir;
  const std::string folder = dir.Dir();
  const std::string full = *storeWith(2).Encode();
  for (const char* name : {"auto-2024.json", "notes.json", "manual-20240101-1200.json", "manual-20240230-120000.json",
                           "manual-20240101-240000.json", "auto-20240101.json.bak", "auto-20240101.csv",
                           "Auto-20240101.json", "auto-2024010a.json", "manual-20240101_120000.json",
                           "auto-20240101 .json", ".json", "manual-.json"}) {
    writeFile(folder + "/" + name, full);
  }
  writeFile(folder + "/manual-20240305-101500.json", full);
  writeFile(folder + "/auto-20240305.json", *storeWith(1).Encode());
  writeFile(folder + "/manual-20240305-000001.json", "{\"entries\": 7}");  // damaged: counts 0
  writeFile(folder + "/auto-20231231.json", "{}");
  fs::create_directories(folder + "/auto-20240306.json");  // not readable as a file: counts 0

  auto list = ListBackups(folder);
  std::vector<BackupInfo> want = {
      {"auto-20240306.json", time(2024, 3, 6), false, 0},
      {"manual-20240305-101500.json", time(2024, 3, 5, 10, 15), true, 2},
      {"manual-20240305-000001.json", time(2024, 3, 5, 0, 0, 1), true, 0},
      {"auto-20240305.json", time(2024, 3, 5), false, 1},
      {"auto-20231231.json", time(2023, 12, 31), false, 0},
  };
  EXPECT_EQ(list, want);
  EXPECT_TRUE(ListBackups(folder + "/missing").empty());
}

TEST(BackupList, CountsFollowFilesThatChange) {
  TempDir dir;
  const std::string folder = dir.Dir();
  ASSERT_TRUE(Backup(folder, storeWith(2), at(2024, 1, 1, 1, 1, 1)));
  ASSERT_TRUE(AutoBackup(folder, storeWith(4), at(2024, 1, 1)));
  EXPECT_EQ(ListBackups(folder)[0].Entries, 2);
  EXPECT_EQ(ListBackups(folder)[1].Entries, 4);
  // Replaced under the same name.
  ASSERT_TRUE(writeBackup(folder, "manual-20240101-010101.json", storeWith(5)));
  EXPECT_EQ(ListBackups(folder)[0].Entries, 5);
  // Rewritten in place.
  writeFile(folder + "/auto-20240101.json", "{\"entries\": [{}]}");
  EXPECT_EQ(ListBackups(folder)[1].Entries, 1);
  // Deleted and made again.
  ASSERT_TRUE(DeleteBackup(folder, "auto-20240101.json"));
  EXPECT_EQ(ListBackups(folder).size(), 1u);
  ASSERT_TRUE(AutoBackup(folder, storeWith(6), at(2024, 1, 1)));
  EXPECT_EQ(ListBackups(folder)[1].Entries, 6);
}

// Files named like backups that are no store files: a named pipe and a
// sparse 64 GiB file. The list shows them with 0 entries at once, and a
// restore of either fails with the reason instead of blocking or aborting.
TEST(BackupList, NamedPipesAndHugeFilesAreListedEmptyAndNotRestored) {
  TempDir dir;
  const std::string folder = dir.Dir();
  const std::string pipe = folder + "/manual-20240101-000000.json", huge = folder + "/auto-20240102.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  {
    int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{64} << 30), 0);
    ::close(fd);
  }
  ASSERT_TRUE(Backup(folder, storeWith(2), at(2024, 1, 3)));

  for (int twice = 0; twice < 2; ++twice) {
    EXPECT_EQ(ListBackups(folder), (std::vector<BackupInfo>{
                                       {"manual-20240103-000000.json", time(2024, 1, 3), true, 2},
                                       {"auto-20240102.json", time(2024, 1, 2), false, 0},
                                       {"manual-20240101-000000.json", time(2024, 1, 1), true, 0},
                                   }));
  }
  struct Case {
    const char* name;
    std::string error;
  };
  for (const Case& c : {Case{"manual-20240101-000000.json", "read " + pipe + ": not a regular file (a named pipe)"},
                        Case{"auto-20240102.json", "read " + huge + ": larger than 64 MiB"}}) {
    auto got = LoadBackup(folder, c.name);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().Text(), c.error);
  }
}

TEST(BackupRestore, LoadsOnlyFromTheFolder) {
  TempDir dir;
  const std::string folder = dir.Path("backups");
  ASSERT_TRUE(Backup(folder, storeWith(2), at(2024, 1, 1)));
  writeFile(dir.Path("entries.json"), *storeWith(9).Encode());
  writeFile(folder + "/entries.json", *storeWith(1).Encode());

  auto got = LoadBackup(folder, "manual-20240101-000000.json");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Entries.size(), 2u);
  // Folder parts are dropped: these name the file inside the folder.
  for (const char* name : {"../entries.json", "/etc/../entries.json", "x/y/entries.json", "entries.json/"}) {
    auto s = LoadBackup(folder, name);
    ASSERT_TRUE(s) << name;
    EXPECT_EQ(s->Entries.size(), 1u) << name;
  }
  // A vanished backup is an empty store.
  auto gone = LoadBackup(folder, "manual-20990101-000000.json");
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone, Store{});
  for (std::string name : {std::string(""), std::string("."), std::string(".."), std::string("a/.."),
                           std::string("/"), std::string("..\0x", 4)}) {
    auto s = LoadBackup(folder, name);
    ASSERT_FALSE(s) << name;
    EXPECT_TRUE(s.error().Text().starts_with("invalid backup name")) << s.error().Text();
  }
}

TEST(BackupDelete, RemovesBothFilesOfABackupInTheFolder) {
  TempDir dir;
  const std::string folder = dir.Path("backups");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Backup(folder, Store{}, at(2024, 1, 1, 0, 0, i)));
  writeFile(dir.Path("victim.json"), "{}");

  EXPECT_TRUE(DeleteBackup(folder, "manual-20240101-000000.json"));
  EXPECT_TRUE(DeleteBackup(folder, "manual-20240101-000001"));
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"manual-20240101-000002.csv", "manual-20240101-000002.json"}));

  // What a killed write left beside a backup goes with it.
  ASSERT_TRUE(Backup(folder, Store{}, at(2024, 1, 1, 0, 0, 3)));
  for (const char* stray : {".csv.new", ".json.new", ".json.bak"}) {
    writeFile(folder + "/manual-20240101-000003" + stray, "x");
  }
  EXPECT_TRUE(DeleteBackup(folder, "manual-20240101-000003.json"));
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"manual-20240101-000002.csv", "manual-20240101-000002.json"}));

  // The CSV copy already gone: fine. The store file gone: the deletion's error.
  fs::remove(folder + "/manual-20240101-000002.csv");
  EXPECT_TRUE(DeleteBackup(folder, "manual-20240101-000002.json"));
  auto again = DeleteBackup(folder, "manual-20240101-000002.json");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Code(), ENOENT);

  for (const char* name : {"../victim.json", "../victim", "..", "", "."}) EXPECT_FALSE(DeleteBackup(folder, name)) << name;
  EXPECT_TRUE(fs::exists(dir.Path("victim.json")));
}

TEST(BackupCsv, QuotesAndFormatsLikeTheSpreadsheetCopy) {
  Store s;
  auto add = [&](std::string date, bool income, double amount, std::string category, std::string account,
                 std::string note) {
    s.Entries.push_back({.ID = "", .Income = income, .Date = std::move(date), .Amount = amount,
                         .Category = std::move(category), .Account = std::move(account), .Note = std::move(note)});
  };
  add("2024-02-01", false, 12.5, "Food", "Cash", "");
  add("2024-01-15", true, 1234.567, "Pay, main", "", "say \"hi\"");
  add("2024-02-01", false, -3.004, " lead", "\tTab", "line1\nline2\r");
  add("2024-01-15", false, 0.125, "\\.", "\u00a0nbsp", "trail ");
  add("", false, 1e6, "\\.x", "\xff", "a\\.");
  EXPECT_EQ(FormatCSV(s),
            "Date,Type,Amount,Category,Account,Note\n"
            ",Expense,1000000.00,\\.x,\xff,a\\.\n"
            "2024-01-15,Income,1234.57,\"Pay, main\",,\"say \"\"hi\"\"\"\n"
            "2024-01-15,Expense,0.12,\"\\.\",\"\u00a0nbsp\",trail \n"
            "2024-02-01,Expense,12.50,Food,Cash,\n"
            "2024-02-01,Expense,-3.00,\" lead\",\"\tTab\",\"line1\nline2\r\"\n");
  EXPECT_EQ(FormatCSV(Store{}), "Date,Type,Amount,Category,Account,Note\n");
}

TEST(BackupCsv, WriteCsvReplacesTheFileOrReportsWhyNot) {
  TempDir dir;
  const std::string path = dir.Path("copy.csv");
  writeFile(path, std::string(500, 'x'));
  ASSERT_TRUE(writeCSV(path, storeWith(1)));
  EXPECT_EQ(readFile(path), FormatCSV(storeWith(1)));
  auto st = writeCSV(dir.Path("missing/copy.csv"), Store{});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Code(), ENOENT);
}

}  // namespace
}  // namespace quorlin::backup
