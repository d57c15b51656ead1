// The backups screen: its texts and positions on both devices, the two-tap
// RESTORE and DELETE with the arming rules, a restore that backs up first and
// can be undone, and the paging of the list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app_fixture.h"
#include "backup/backup.h"
#include "store/merge.h"

namespace quorlin::app {
namespace {

using testing::At;
using testing::FindHit;
using testing::FindText;
using testing::Labels;
using testing::Tap;

store::Entry entry(std::string id, double amount, std::string category) {
  store::Entry e;
  e.ID = std::move(id);
  e.Date = "2025-03-10";
  e.Amount = amount;
  e.Category = std::move(category);
  e.Account = "Personal";
  return e;
}

store::Store storeOf(std::vector<store::Entry> entries) {
  store::Store s;
  s.Entries = std::move(entries);
  return s;
}

// An App showing the backups screen, its backups in a private folder, its
// clock at 2025-03-15 18:30:05 UTC, which is 14:30:05 in its zone (Toronto,
// daylight time), and OnSave doing what the entry point does after a save:
// the day's automatic backup.
class BackupsScreen : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    zone = *LoadZone("America/Toronto");
    now = At(absl::CivilSecond(2025, 3, 15, 18, 30, 5));
    a = testing::NewApp(GetParam(), &now, zone);
    dir = tmp.sub("backups");
    a->BackupDir = dir;
    a->BackupDirShown = dir;
    a->OnSave = [this](const store::Store& s) -> Status {
      saves.push_back(s);
      if (!saveError.empty()) return Fail(saveError);
      (void)backup::AutoBackup(dir, s, CivilIn(now, zone));
      return {};
    };
    a->SetBase(std::make_shared<ledger::Ledger>(store::Merge(nullptr, {})));
    a->OpenBackups();
  }

  std::vector<draw::DrawOp> draw() {
    return testing::Record(*a, [this](draw::Canvas& c) { a->renderBackups(c); });
  }
  // Taps the RESTORE or DELETE button of a list row (from 0), armed or not.
  bool tapRow(std::string_view button, size_t row) {
    const int bw = compact ? 180 : 270, W = compact ? 954 : 1620, M = compact ? 30 : 60;
    const int x = button == "RESTORE" ? W - M - bw : W - M - 2 * bw - 16;
    std::vector<const hit*> found;
    for (const hit& h : a->hits) {
      if (h.x0 == x && (h.label == button || h.label == "SURE?")) found.push_back(&h);
    }
    if (row >= found.size()) return false;
    return a->Touch(found[row]->x0 + 1, found[row]->y0 + 1);
  }
  std::string made(absl::CivilSecond t, const store::Store& s) { return *backup::Backup(dir, s, t); }
  void tick(int seconds) { now += std::chrono::seconds(seconds); }

  const bool compact = std::string_view(GetParam()) == "move";
  testing::TempDir tmp;
  std::string dir;
  absl::TimeZone zone;
  Clock::time_point now;
  std::unique_ptr<App> a;
  std::vector<store::Store> saves;
  std::string saveError;
};

INSTANTIATE_TEST_SUITE_P(Devices, BackupsScreen, ::testing::Values("pp", "move"));

TEST_P(BackupsScreen, EmptyFolderOffersOnlyCloseAndSave) {
  a->Store = storeOf({entry("1", 5, "Fuel")});
  auto ops = draw();
  EXPECT_EQ(Labels(*a), (std::vector<std::string>{"CLOSE", "SAVE BACKUP NOW"}));

  const int W = compact ? 954 : 1620, M = compact ? 30 : 60;
  const hit& close = *FindHit(*a, "CLOSE");
  EXPECT_EQ(std::tie(close.x0, close.y0, close.x1, close.y1),
            compact ? std::tuple(744, 24, 924, 94) : std::tuple(1310, 44, 1560, 128));
  const hit& bar = *FindHit(*a, "SAVE BACKUP NOW");
  EXPECT_EQ(std::tie(bar.x0, bar.y0, bar.x1, bar.y1),
            compact ? std::tuple(M, 170, W - M, 271) : std::tuple(M, 222, W - M, 350));

  const auto* count = FindText(ops, "1 entry on this tablet now");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->y, compact ? 132 : 166);
  EXPECT_EQ(count->color, draw::blue);

  // The help lines, the last being the copy command; the list's empty text
  // sits 110 below where a fifth line would be.
  const auto* first = FindText(ops, compact ? "Also saved automatically each day you add or change"
                                            : "A backup is also saved automatically each day you add or change an entry.");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->y, compact ? 311 : 401);
  const auto* scp = FindText(ops, "scp -r root@10.11.99.1:" + dir + " .");
  ASSERT_TRUE(scp);
  EXPECT_EQ(scp->y, compact ? 311 + 3 * 33 : 401 + 3 * 43);
  const auto* none = FindText(ops, "No backups yet.");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->y, (compact ? 443 : 573) + 110);
  EXPECT_EQ(none->x + none->w / 2, W / 2);

  EXPECT_TRUE(Tap(*a, "CLOSE"));
  EXPECT_FALSE(a->bk.has_value());
}

TEST_P(BackupsScreen, LongFolderIsShortenedInTheCopyCommand) {
  a->BackupDirShown = "/home/root/" + std::string(400, 'x');
  auto ops = draw();
  const draw::DrawOp* scp = nullptr;
  for (const auto& op : ops) {
    if (op.kind == draw::DrawOp::Kind::Text && op.text.starts_with("scp -r root@10.11.99.1:/home/root/")) scp = &op;
  }
  ASSERT_TRUE(scp);
  EXPECT_TRUE(scp->text.ends_with("..."));
  EXPECT_LE(scp->w, compact ? 954 - 60 : 1620 - 120);
}

TEST_P(BackupsScreen, SaveNowHeadsTheListInLocalTime) {
  a->Store = storeOf({entry("1", 5, "Fuel"), entry("2", 7, "Gifts")});
  (void)backup::AutoBackup(dir, a->Store, absl::CivilSecond(2025, 3, 15, 0, 0, 0));
  made(absl::CivilSecond(2025, 3, 14, 9, 7, 0), a->Store);
  draw();
  ASSERT_TRUE(Tap(*a, "SAVE BACKUP NOW"));
  EXPECT_EQ(a->bk->msg, "Backup saved: manual-20250315-143005.json");
  EXPECT_FALSE(a->bk->failed);

  auto ops = draw();
  const auto* row1 = FindText(ops, "Sat, Mar 15, 2025 · 2:30 PM");
  const auto* line2 = FindText(ops, "saved by you · 2 entries");
  const auto* autoRow = FindText(ops, "Sat, Mar 15, 2025");
  const auto* autoLine = FindText(ops, "daily automatic · 2 entries");
  ASSERT_TRUE(row1 && line2 && autoRow && autoLine);
  const int yL = compact ? 443 : 573, u = compact ? 108 : 130;
  EXPECT_EQ(row1->y, yL + u * 42 / 100 + 30);
  EXPECT_EQ(line2->y, yL + u * 78 / 100 + 30);
  EXPECT_EQ(autoRow->y, yL + u + u * 42 / 100 + 30);  // midnight sorts after the day's manual one
  EXPECT_TRUE(FindText(ops, "Fri, Mar 14, 2025 · 9:07 AM"));
  EXPECT_TRUE(FindText(ops, "Backup saved: manual-20250315-143005.json"));

  // Both buttons of the first row, 16 pixels apart.
  std::vector<const hit*> rows;
  for (const hit& h : a->hits) {
    if (h.label == "RESTORE" || h.label == "DELETE") rows.push_back(&h);
  }
  ASSERT_EQ(rows.size(), 6u);
  const int bw = compact ? 180 : 270, W = compact ? 954 : 1620, M = compact ? 30 : 60;
  const int yb = yL + u / 6 + 30;
  EXPECT_EQ(std::tie(rows[0]->x0, rows[0]->y0, rows[0]->x1, rows[0]->y1),
            std::tuple(W - M - bw, yb, W - M, yb + 2 * u / 3));
  EXPECT_EQ(std::tie(rows[1]->x0, rows[1]->x1), std::tuple(W - M - 2 * bw - 16, W - M - bw - 16));
}

// A backup whose CSV copy could not be made says so on its row.
TEST_P(BackupsScreen, ABackupWithoutItsCsvCopySaysSo) {
  a->Store = storeOf({entry("1", 5, "Fuel"), entry("2", 7, "Gifts")});
  made(absl::CivilSecond(2025, 3, 14, 9, 7, 0), a->Store);
  (void)backup::AutoBackup(dir, a->Store, absl::CivilSecond(2025, 3, 15, 0, 0, 0));
  std::filesystem::remove(dir + "/auto-20250315.csv");
  auto ops = draw();
  EXPECT_TRUE(FindText(ops, "saved by you · 2 entries"));
  EXPECT_TRUE(FindText(ops, "daily automatic · 2 entries · no CSV copy"));
}

TEST_P(BackupsScreen, SaveNowFailureIsReportedAndDisarms) {
  std::ofstream(tmp.sub("file")) << "x";
  a->BackupDir = tmp.sub("file") + "/backups";
  a->bk->confirm = "manual-20250101-000000.json";
  a->backupNow();
  EXPECT_TRUE(a->bk->msg.starts_with("Backup failed: ")) << a->bk->msg;
  EXPECT_TRUE(a->bk->failed);
  EXPECT_EQ(a->bk->confirm, "");
  auto ops = draw();
  const auto* msg = FindText(ops, draw::fit(a->f.smallB, a->bk->msg, compact ? 894 : 1500));
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->color, draw::red);
}

// Sequences of taps on the rows' buttons and SAVE BACKUP NOW, and what is
// armed afterwards: at most one button, and only the last one tapped.
TEST_P(BackupsScreen, ArmingMovesBetweenRowsAndKinds) {
  const std::string newer = "manual-20250302-100000.json";
  const std::string older = "manual-20250301-100000.json";
  struct Step {
    const char* label;  // RESTORE, DELETE or SAVE
    size_t row;
  };
  struct Case {
    std::vector<Step> taps;
    std::string confirm, del;
  };
  const Case cases[] = {
      {{{"RESTORE", 0}}, newer, ""},
      {{{"RESTORE", 0}, {"RESTORE", 1}}, older, ""},
      {{{"RESTORE", 0}, {"DELETE", 0}}, "", newer},
      {{{"DELETE", 1}, {"RESTORE", 0}}, newer, ""},
      {{{"DELETE", 0}, {"DELETE", 1}}, "", older},
      {{{"RESTORE", 1}, {"SAVE", 0}}, "", ""},
      {{{"DELETE", 1}, {"SAVE", 0}}, "", ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir);  // SAVE BACKUP NOW adds rows
    made(absl::CivilSecond(2025, 3, 2, 10, 0, 0), {});
    made(absl::CivilSecond(2025, 3, 1, 10, 0, 0), {});
    a->OpenBackups();
    for (const Step& s : c.taps) {
      draw();
      if (std::string_view(s.label) == "SAVE") {
        ASSERT_TRUE(Tap(*a, "SAVE BACKUP NOW"));
        tick(1);
      } else {
        ASSERT_TRUE(tapRow(s.label, s.row));
      }
    }
    EXPECT_EQ(a->bk->confirm, c.confirm);
    EXPECT_EQ(a->bk->del, c.del);
    auto ops = draw();
    if (!c.confirm.empty() || !c.del.empty()) {
      EXPECT_EQ(a->bk->msg, c.confirm.empty() ? "Tap SURE? to delete this backup for good"
                                              : "Tap SURE? to replace the current entries with this backup");
      EXPECT_TRUE(a->bk->failed);
      // The armed button reads SURE? in red and carries that label.
      size_t sure = 0;
      for (const hit& h : a->hits) sure += h.label == "SURE?";
      EXPECT_EQ(sure, 1u);
      const hit& h = *FindHit(*a, "SURE?");
      bool redFill = false;
      for (const auto& op : ops) {
        redFill = redFill || (op.kind == draw::DrawOp::Kind::Fill && op.color == draw::red && op.x == h.x0 &&
                              op.y == h.y0 && op.w == h.x1 - h.x0 && op.h == h.y1 - h.y0);
      }
      EXPECT_TRUE(redFill);
    }
  }
}

TEST_P(BackupsScreen, RestoreBacksUpFirstAndCanBeUndone) {
  const store::Store before = storeOf({entry("a", 10, "Fuel"), entry("b", 20, "Gifts"), entry("c", 30, "Travel")});
  const store::Store saved = storeOf({entry("x", 99, "Health")});
  const std::string name = made(absl::CivilSecond(2025, 3, 1, 8, 0, 0), saved);
  a->Store = before;

  draw();
  ASSERT_TRUE(tapRow("RESTORE", 0));
  EXPECT_EQ(a->Store, before);  // the first tap only asks
  EXPECT_TRUE(saves.empty());
  tick(2);
  draw();
  ASSERT_TRUE(Tap(*a, "SURE?"));

  EXPECT_EQ(a->Store.Entries, saved.Entries);
  EXPECT_EQ(a->bk->msg, "Restored 1 entry. Your previous entries were backed up first.");
  EXPECT_FALSE(a->bk->failed);
  EXPECT_EQ(a->bk->confirm, "");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].Entries, saved.Entries);
  ASSERT_TRUE(a->L);
  EXPECT_EQ(a->L->Txs.size(), 1u);  // the ledger shown follows the restored store

  // The list gained the backup of the previous entries and the day's
  // automatic backup holding the restored ones.
  auto list = backup::ListBackups(dir);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Name, "manual-20250315-143007.json");
  EXPECT_EQ(list[0].Entries, 3);
  EXPECT_EQ(list[1].Name, "auto-20250315.json");
  EXPECT_EQ(list[1].Entries, 1);

  // Undo: restore the backup made just before.
  tick(5);
  draw();
  ASSERT_TRUE(tapRow("RESTORE", 0));
  tick(2);
  draw();
  ASSERT_TRUE(Tap(*a, "SURE?"));
  EXPECT_EQ(a->Store.Entries, before.Entries);
  EXPECT_EQ(a->bk->msg, "Restored 3 entries. Your previous entries were backed up first.");
}

TEST_P(BackupsScreen, FailedRestoresLeaveTheEntries) {
  const store::Store mine = storeOf({entry("a", 10, "Fuel")});
  a->Store = mine;
  const std::string good = made(absl::CivilSecond(2025, 3, 2, 8, 0, 0), storeOf({entry("x", 1, "Health")}));
  const std::string damaged = "manual-20250301-080000.json";
  std::ofstream(dir + "/" + damaged) << "123";

  struct Case {
    std::string name;
    std::function<void()> between;  // runs between the two taps
    std::string msgStart;
  };
  const Case cases[] = {
      {damaged, [] {}, "Restore failed: "},
      // The backup vanished after it was listed: an empty store must not
      // replace the entries.
      {good, [&] { std::filesystem::remove(dir + "/" + good); }, "Restore failed: " + good + ": No such file"},
  };
  for (const Case& c : cases) {
    a->OpenBackups();
    a->restore(c.name);
    c.between();
    a->restore(c.name);
    EXPECT_TRUE(a->bk->msg.starts_with(c.msgStart)) << a->bk->msg;
    EXPECT_TRUE(a->bk->failed);
    EXPECT_EQ(a->bk->confirm, "");
    EXPECT_EQ(a->Store, mine);
    EXPECT_TRUE(saves.empty());
  }
}

TEST_P(BackupsScreen, RestoreWhoseSaveFailsStaysArmed) {
  const std::string name = made(absl::CivilSecond(2025, 3, 2, 8, 0, 0), storeOf({entry("x", 1, "Health")}));
  a->Store = storeOf({entry("a", 10, "Fuel")});
  saveError = "disk full";
  a->restore(name);
  tick(1);
  a->restore(name);
  EXPECT_EQ(a->Status, "Could not save: disk full");
  EXPECT_TRUE(a->Failed);
  EXPECT_EQ(a->bk->confirm, name);
  EXPECT_EQ(a->bk->msg, "Tap SURE? to replace the current entries with this backup");
  EXPECT_EQ(a->Store.Entries.size(), 1u);
  EXPECT_EQ(a->Store.Entries[0].ID, "x");  // held in memory for the next save
}

TEST_P(BackupsScreen, DeleteTakesTwoTapsAndReportsFailure) {
  const std::string name = made(absl::CivilSecond(2025, 3, 2, 8, 0, 0), {});
  draw();
  ASSERT_TRUE(tapRow("DELETE", 0));
  EXPECT_EQ(backup::ListBackups(dir).size(), 1u);
  draw();
  ASSERT_TRUE(Tap(*a, "SURE?"));
  EXPECT_EQ(a->bk->msg, "Backup deleted");
  EXPECT_FALSE(a->bk->failed);
  EXPECT_EQ(a->bk->del, "");
  EXPECT_TRUE(backup::ListBackups(dir).empty());

  // Its store file gone already: the deletion error is shown.
  a->deleteBackup(name);
  a->deleteBackup(name);
  EXPECT_TRUE(a->bk->msg.starts_with("Delete failed: ")) << a->bk->msg;
  EXPECT_TRUE(a->bk->failed);
}

// Paging: how many rows and pager buttons a list of n backups shows on the
// page the view asks for.
TEST_P(BackupsScreen, PagingAtElevenAndTwelve) {
  struct Case {
    int n;
    int64_t page;
    size_t rows;
    std::string pagerText;  // empty: no pager
    bool prev, next;
  };
  const Case cases[] = {
      {11, 0, 11, "", false, false},
      {12, 0, 10, "Page 1 of 2", false, true},
      {12, 1, 2, "Page 2 of 2", true, false},
      {12, 7, 2, "Page 2 of 2", true, false},  // pulled back into range
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir);
    for (int i = 0; i < c.n; i++) made(absl::CivilSecond(2025, 1, 1 + i, 12, 0, 0), {});
    a->OpenBackups();
    a->bk->page = c.page;
    auto ops = draw();
    size_t rows = 0;
    for (const hit& h : a->hits) rows += h.label == "RESTORE";
    EXPECT_EQ(rows, c.rows) << c.n << " page " << c.page;
    EXPECT_EQ(FindHit(*a, "< PREV") != nullptr, c.prev);
    EXPECT_EQ(FindHit(*a, "NEXT >") != nullptr, c.next);
    if (c.pagerText.empty()) {
      EXPECT_EQ(a->bk->page, 0);
      continue;
    }
    const auto* pager = FindText(ops, c.pagerText);
    ASSERT_TRUE(pager);
    const int H = compact ? 1696 : 2160, M = compact ? 30 : 60, ph = compact ? 70 : 84;
    EXPECT_EQ(pager->y, H - M - ph + (ph + a->f.body.CapHeight()) / 2);
    const hit* button = FindHit(*a, c.prev ? "< PREV" : "NEXT >");
    EXPECT_EQ(button->y0, H - M - ph);
  }
  // NEXT and PREV step the page; an armed button stays armed off its page.
  a->bk->page = 0;
  draw();
  ASSERT_TRUE(tapRow("RESTORE", 3));
  ASSERT_TRUE(Tap(*a, "NEXT >"));
  EXPECT_EQ(a->bk->page, 1);
  draw();
  EXPECT_EQ(FindHit(*a, "SURE?"), nullptr);
  ASSERT_TRUE(Tap(*a, "< PREV"));
  draw();
  EXPECT_NE(FindHit(*a, "SURE?"), nullptr);
}

TEST_P(BackupsScreen, DeletingTheLastRowOfTheLastPageGoesBackAPage) {
  for (int i = 0; i < 21; i++) made(absl::CivilSecond(2025, 1, 1 + i, 12, 0, 0), {});
  a->bk->page = 2;
  auto ops = draw();
  EXPECT_TRUE(FindText(ops, "Page 3 of 3"));
  ASSERT_TRUE(tapRow("DELETE", 0));
  draw();
  ASSERT_TRUE(Tap(*a, "SURE?"));
  EXPECT_EQ(a->bk->msg, "Backup deleted");
  ops = draw();
  EXPECT_EQ(a->bk->page, 1);
  EXPECT_TRUE(FindText(ops, "Page 2 of 2"));
  EXPECT_NE(FindHit(*a, "< PREV"), nullptr);
  EXPECT_EQ(FindHit(*a, "NEXT >"), nullptr);
}

TEST_P(BackupsScreen, RenderShowsTheScreenAloneUntilClose) {
  a->Tab = 2;
  a->Render();
  EXPECT_EQ(a->ScreenKey(), 101);
  EXPECT_NE(FindHit(*a, "SAVE BACKUP NOW"), nullptr);
  EXPECT_EQ(FindHit(*a, "OVERVIEW"), nullptr);  // no tab bar
  ASSERT_TRUE(Tap(*a, "CLOSE"));
  a->Render();
  EXPECT_EQ(a->ScreenKey(), 2);
}

}  // namespace
}  // namespace quorlin::app
