// The backups screen: a manual backup on demand, the list of backups with a
// two-tap RESTORE and DELETE per row, and the help lines that tell the user how
// to copy the folder to a computer.
//
// The list is read from the folder on every frame, so it always shows what is
// on disk, including what the day's automatic backup or a restore just added.
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "app/app.h"
#include "backup/backup.h"
#include "base/device.h"

namespace quorlin::app {

namespace {

// The tablet's own address on the network it opens over its USB cable; the
// copy command in the help lines reaches the tablet there.
constexpr std::string_view kUsbAddress = "10.11.99.1";

// "Tue, Mar 5, 2024" and, with the clock time, "Tue, Mar 5, 2024 · 9:07 PM".
// The time is shown as written in the backup's name, with no zone conversion.
std::string backupWhen(Seconds t, bool withTime) {
  const Day d = std::chrono::floor<std::chrono::days>(t);
  const Ymd ymd = Split(d);
  std::string s = fmt::format("{}, {} {}, {}", WeekdayAbbr(d), MonthAbbr(ymd.month), ymd.day, ymd.year);
  if (!withTime) return s;
  const std::chrono::hh_mm_ss tod(t - d);
  const int h24 = static_cast<int>(tod.hours().count());
  const int h12 = h24 % 12 == 0 ? 12 : h24 % 12;
  return s + fmt::format(" · {}:{:02} {}", h12, tod.minutes().count(), h24 < 12 ? "AM" : "PM");
}

// The current time in the configured zone: backup names carry the clock time
// the user sees.
absl::CivilSecond localNow(const App& a) { return CivilIn(a.Now(), a.Loc); }

// The label centred both ways in a box, in the rule every button follows.
void centred(draw::Canvas& c, const draw::Face& f, draw::Color col, int x, int y, int w, int h,
             std::string_view label) {
  c.textC(f, col, x + w / 2, y + (h + f.CapHeight()) / 2, label);
}

}  // namespace

void App::renderBackups(draw::Canvas& c) {
  const auto& dev = Device();
  const draw::Layout l = draw::g();
  const int W = dev.ScreenW, H = dev.ScreenH, M = dev.Margin;
  backupView& v = *bk;

  c.text(f.title, draw::ink, M, l.titleY, "BACKUPS");
  button(c, W - M - l.btnW, l.btnY, l.btnW, l.btnH, "CLOSE", true, [this] { bk.reset(); });

  if (!v.msg.empty()) {
    c.text(f.smallB, v.failed ? draw::red : draw::blue, M, l.statusY, draw::fit(f.smallB, v.msg, W - 2 * M));
  } else {
    const std::string count = counted(static_cast<int64_t>(Store.Entries.size()), "entry", "entries") + " on this tablet now";
    c.text(f.smallB, draw::blue, M, l.statusY, draw::fit(f.smallB, count, W - 2 * M));
  }
  c.fill(M, l.ruleY, W - 2 * M, 4, draw::ruleInk);

  const int y1 = l.rowY;
  const int hb = l.rowH + l.rowH / 3;
  c.fill(M, y1, W - 2 * M, hb, draw::ink);
  centred(c, f.title, draw::paper, M, y1, W - 2 * M, hb, "SAVE BACKUP NOW");
  addHit(M, y1, W - M, y1 + hb, [this] { backupNow(); }, "SAVE BACKUP NOW");

  // Help lines. The step is a fraction of the small size, so both devices keep
  // the same proportions.
  const int first = y1 + hb + static_cast<int>(1.6 * dev.SizeSmall);
  const int step = static_cast<int>(1.35 * dev.SizeSmall);
  const std::string copy = fmt::format("scp -r root@{}:{} .", kUsbAddress, BackupDirShown);
  const std::string_view help[4] = {
      dev.Compact ? "Also saved automatically each day you add or change"
                  : "A backup is also saved automatically each day you add or change an entry.",
      dev.Compact ? "an entry. Each has a .csv copy for spreadsheets."
                  : "Each backup has a .csv copy that opens in any spreadsheet.",
      "To copy them to a computer (tablet on USB):",
      copy,
  };
  for (int i = 0; i < 4; i++) {
    c.text(f.small, draw::blue, M, first + i * step, draw::fit(f.small, help[i], W - 2 * M));
  }
  const int yL = first + 4 * step;
  c.fill(M, yL + 10, W - 2 * M, 4, draw::ruleInk);

  const std::vector<backup::BackupInfo> list = backup::ListBackups(BackupDir);
  const int64_t n = static_cast<int64_t>(list.size());
  if (n == 0) {
    c.textC(f.body, draw::blue, W / 2, yL + 110, "No backups yet.");
    return;
  }

  // One page while everything fits without the pager; otherwise fewer rows
  // per page so the pager row has room below them.
  const int u = l.acctRowMax;
  int64_t rows = (H - M - yL - 30) / u;
  int64_t pages = 1;
  if (n > rows) {
    rows = (H - l.pagerH - M - yL - 50) / u;
    pages = (n + rows - 1) / rows;
  }
  v.page = std::clamp<int64_t>(v.page, 0, pages - 1);

  const int bw = dev.Compact ? l.btnW : l.btnW + 20;
  for (int r = 0; r < rows; r++) {
    const int64_t i = v.page * rows + r;
    if (i >= n) break;
    const backup::BackupInfo& b = list[static_cast<size_t>(i)];
    const int yr = yL + u * r;

    c.text(f.bodyB, draw::ink, M, yr + u * 42 / 100 + 30,
           draw::fit(f.bodyB, backupWhen(b.Time, b.Manual), W - 2 * M - 2 * bw - 40));
    // A backup whose CSV copy could not be made says so, rather than let
    // the help lines above promise one.
    c.text(f.small, draw::blue, M, yr + u * 78 / 100 + 30,
           draw::fit(f.small,
                     fmt::format("{} · {}{}", b.Manual ? "saved by you" : "daily automatic",
                                 counted(b.Entries, "entry", "entries"),
                                 backup::HasCSV(BackupDir, b.Name) ? "" : " · no CSV copy"),
                     W - 2 * M - 2 * bw - 40));

    const int yb = yr + u / 6 + 30;
    const int hb2 = 2 * u / 3;
    const std::string name = b.Name;

    const int rx = W - M - bw;
    if (v.confirm == name) {
      c.fill(rx, yb, bw, hb2, draw::red);
      centred(c, f.head, draw::paper, rx, yb, bw, hb2, "SURE?");
      addHit(rx, yb, rx + bw, yb + hb2, [this, name] { restore(name); }, "SURE?");
    } else {
      button(c, rx, yb, bw, hb2, "RESTORE", false, [this, name] { restore(name); });
    }

    const int dx = W - M - 2 * bw - 16;
    const bool armed = v.del == name;
    if (armed) {
      c.fill(dx, yb, bw, hb2, draw::red);
      centred(c, f.head, draw::paper, dx, yb, bw, hb2, "SURE?");
    } else {
      c.box(dx, yb, bw, hb2, 4, draw::red);
      centred(c, f.head, draw::red, dx, yb, bw, hb2, "DELETE");
    }
    addHit(dx, yb, dx + bw, yb + hb2, [this, name] { deleteBackup(name); }, armed ? "SURE?" : "DELETE");

    c.fill(M, yr + u + 28, W - 2 * M, 2, draw::blue);
  }

  if (pages >= 2) {
    const int py = H - M - l.pagerH;
    if (v.page > 0) {
      button(c, M, py, l.pagerW, l.pagerH, "< PREV", false, [this] { bk->page--; });
    }
    if (v.page < pages - 1) {
      button(c, W - M - l.pagerW, py, l.pagerW, l.pagerH, "NEXT >", false, [this] { bk->page++; });
    }
    centred(c, f.body, draw::ink, 0, py, W, l.pagerH, fmt::format("Page {} of {}", v.page + 1, pages));
  }
}

void App::backupNow() {
  backupView& v = *bk;
  auto name = backup::Backup(BackupDir, Store, localNow(*this));
  v.confirm.clear();
  v.del.clear();
  if (!name) {
    v.msg = "Backup failed: " + name.error().Text();
    v.failed = true;
    return;
  }
  v.msg = "Backup saved: " + *name;
  v.failed = false;
  v.page = 0;
}

void App::restore(const std::string& name) {
  backupView& v = *bk;
  v.del.clear();
  if (v.confirm != name) {
    v.confirm = name;
    v.msg = "Tap SURE? to replace the current entries with this backup";
    v.failed = true;
    return;
  }

  // Loading a backup that has vanished gives an empty store without an
  // error; restoring that would silently swap the entries for nothing, so a
  // backup that is no longer listed counts as a failed restore.
  auto fail = [&v](const Error& e) {
    v.confirm.clear();
    v.msg = "Restore failed: " + e.Text();
    v.failed = true;
  };
  bool listed = false;
  for (const backup::BackupInfo& b : backup::ListBackups(BackupDir)) {
    listed = listed || b.Name == name;
  }
  if (!listed) return fail(Error::Sys(name, ENOENT));
  auto loaded = backup::LoadBackup(BackupDir, name);
  if (!loaded) return fail(loaded.error());
  if (auto saved = backup::Backup(BackupDir, Store, localNow(*this)); !saved) return fail(saved.error());

  Store = std::move(*loaded);
  if (!persist()) return;  // persist has reported it; the question stays armed
  v.confirm.clear();
  v.page = 0;
  v.msg = fmt::format("Restored {}. Your previous entries were backed up first.",
                      counted(static_cast<int64_t>(Store.Entries.size()), "entry", "entries"));
  v.failed = false;
}

void App::deleteBackup(const std::string& name) {
  backupView& v = *bk;
  v.confirm.clear();
  if (v.del != name) {
    v.del = name;
    v.msg = "Tap SURE? to delete this backup for good";
    v.failed = true;
    return;
  }
  v.del.clear();
  if (auto st = backup::DeleteBackup(BackupDir, name); !st) {
    v.msg = "Delete failed: " + st.error().Text();
    v.failed = true;
    return;
  }
  v.msg = "Backup deleted";
  v.failed = false;
}

}  // namespace quorlin::app
