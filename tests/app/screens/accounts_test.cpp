// The accounts tab: headings, row heights for few and many accounts, the
// balance column for past and current periods, choosing an account, and
// BACKUP & RESTORE, on both layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/app.h"
#include "app/app_fixture.h"
#include "base/device.h"
#include "app/screens/sample_ledger.h"

namespace quorlin::app {
namespace {

using draw::DrawOp;
using testing::At;
using testing::D;
using testing::FindHit;
using testing::FindText;
using testing::MakeLedger;
using testing::NewAppOn;
using testing::Row;

// Builds an App on the accounts tab (Tab 2) over a given ledger, draws that tab alone and reads
// its targets. TearDown sets the device profile back to "pp", because the device NewAppOn chooses
// outlasts the test.
class AccountsTab : public ::testing::Test {
 protected:
  void TearDown() override { SetDevice("pp"); }

  // Clearing Profile makes "All accounts" the selected row unless a test chooses an account.
  std::unique_ptr<App> app(const char* device, const std::vector<std::string>& accounts,
                           const std::vector<Row>& rows = {}) {
    auto a = NewAppOn(device, &now);
    a->SetBase(MakeLedger(accounts, rows));
    a->Profile.clear();
    a->Tab = 2;
    return a;
  }
  // Records the accounts tab alone, which also rebuilds a.hits for the taps that follow.
  std::vector<DrawOp> draw(App& a) {
    return testing::Record(a, [&](draw::Canvas& c) { a.accounts(c); });
  }
  // Account rows are the only unlabelled targets on this tab; on the first page the first of them
  // is "All accounts".
  static std::vector<const hit*> rows(const App& a) {
    std::vector<const hit*> out;
    for (const hit& h : a.hits) {
      if (h.label.empty()) out.push_back(&h);
    }
    return out;
  }

  // A fixed clock shared by every App the fixture builds; the balance tests treat its month as the
  // current one.
  Clock::time_point now = At(absl::CivilSecond(2025, 3, 15, 12, 0, 0));
};

TEST_F(AccountsTab, HeadingsRowsAndButtonAtTheirPlaces) {
  struct Case {
    const char* device;
    int headY, firstTop, room, buttonTop;
    int twoNames, twelveNames;  // row heights
  };
  // In every case the first row starts 16 pixels under the heading's baseline, for example 413 to
  // 429 on pp.
  const Case cases[] = {
      {"pp", 413, 429, 1477, 1926, 130, 123},
      {"move", 398, 414, 1068, 1502, 108, 89},
      {"pure", 363, 379, 1261, 1660, 116, 105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    auto a = app(c.device, {"Personal", "Savings"});
    auto ops = draw(*a);
    const DrawOp* account = FindText(ops, "ACCOUNT");
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->y, c.headY);
    EXPECT_EQ(account->x, Device().Margin + 24);
    // The compact layout has no SPENT column heading.
    EXPECT_EQ(FindText(ops, "SPENT") != nullptr, !Device().Compact);

    auto r = rows(*a);
    // Two accounts give three rows, with "All accounts" first.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0]->y0, c.firstTop);
    for (const hit* h : r) {
      // Three rows keep a set height, 130 on pp, far below the 1477 / 3 = 492 an even share of the
      // room would give.
      EXPECT_EQ(h->y1 - h->y0, c.twoNames);
      EXPECT_EQ(h->x0, Device().Margin);
      EXPECT_EQ(h->x1, Device().ScreenW - Device().Margin);
    }
    const hit* backup = FindHit(*a, "BACKUP & RESTORE");
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(backup->y0, c.buttonTop);

    // Twelve names (all accounts and eleven more) shrink the rows to share
    // the room, still ending at least 20 pixels above the button.
    std::vector<std::string> many;
    for (int i = 0; i < 11; ++i) many.push_back("Account " + std::to_string(i));
    auto b = app(c.device, many);
    draw(*b);
    r = rows(*b);
    ASSERT_EQ(r.size(), 12u);
    EXPECT_EQ(r[0]->y1 - r[0]->y0, c.twelveNames);
    // Twelve rows share the room by integer division: 1477 / 12 = 123 on pp, 1068 / 12 = 89 on
    // move and 1261 / 12 = 105 on pure.
    EXPECT_EQ(c.room / 12, c.twelveNames);
    EXPECT_LE(r.back()->y1 + 20, c.buttonTop);
  }
}

TEST_F(AccountsTab, RowsShowSpentAndBalance) {
  // By the end of February, Personal has 1000 in and 400 spent, a balance of 600. Savings has
  // -50.25 + 5 = -45.25, and all accounts 554.75. March adds 900 spent from Savings, giving
  // -945.25 and -345.25, while Personal spends nothing.
  const std::vector<Row> ledgerRows{
      {true, D(2025, 1, 5), "Salary", 1000, "Personal"},
      {false, D(2025, 2, 10), "Rent", 400, "Personal"},
      {false, D(2025, 2, 20), "Food", 50.25, "Savings"},
      {true, D(2025, 2, 21), "Refund", 5, "Savings"},  // income is not spent
      {false, D(2025, 3, 2), "Food", 900, "Savings"},  // after February
  };
  struct Case {
    const char* device;
    Day anchor;
    const char* heading;
    const char* personalSpent;
    const char* savingsBalance;
    const char* allBalance;
  };
  const Case cases[] = {
      // A past month: balances at its last day.
      {"pp", D(2025, 2, 1), "END BALANCE", "$400", "-$45.25", "$554.75"},
      // The current month: balances to date.
      {"pp", D(2025, 3, 1), "BALANCE TO DATE", "$0", "-$945.25", "-$345.25"},
      {"move", D(2025, 2, 1), "END BALANCE", "spent $400", "-$45.25", "$554.75"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.device << " " << c.heading);
    auto a = app(c.device, {"Personal", "Savings"}, ledgerRows);
    // Anchor chooses the period. A past month is headed END BALANCE, and the clock's own month
    // BALANCE TO DATE.
    a->Anchor = c.anchor;
    const auto ops = draw(*a);
    const DrawOp* heading = FindText(ops, c.heading);
    ASSERT_NE(heading, nullptr);
    // The balance heading is right-aligned 24 pixels inside the right margin.
    EXPECT_EQ(heading->x + heading->w, Device().ScreenW - Device().Margin - 24);
    // The compact layout has no SPENT column, so the row itself says "spent $400".
    EXPECT_NE(FindText(ops, c.personalSpent), nullptr);
    const DrawOp* savings = FindText(ops, c.savingsBalance);
    ASSERT_NE(savings, nullptr);
    EXPECT_EQ(savings->color, draw::red);  // below zero
    const DrawOp* all = FindText(ops, c.allBalance);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->color, draw::paper);  // "All accounts" is selected
  }
}

TEST_F(AccountsTab, SelectedRowAndItsPlaces) {
  for (const char* device : {"pp", "move", "pure"}) {
    SCOPED_TRACE(device);
    auto a = app(device, {"Personal", "  Savings "});
    a->Profile = "Personal";
    const auto ops = draw(*a);
    const int M = Device().Margin, W = Device().ScreenW;
    const auto r = rows(*a);
    ASSERT_EQ(r.size(), 3u);
    // r[1] is Personal, the chosen account, since r[0] is "All accounts".
    const int rowH = r[1]->y1 - r[1]->y0;
    // Each row frame is inset by this pad at top and bottom, and it differs by layout.
    const int pad = Device().Compact ? 4 : 6;
    // The selected row is filled; the others are outlined.
    bool filled = false, outlined = false;
    for (const DrawOp& op : ops) {
      if (op.kind != DrawOp::Kind::Fill) continue;
      // The selected row is an ink block inset by pad; an unselected row shows a 3-pixel-high fill
      // along its frame's top edge.
      if (op.x == M && op.y == r[1]->y0 + pad && op.w == W - 2 * M && op.h == rowH - 2 * pad && op.color == draw::ink) {
        filled = true;
      }
      if (op.x == M && op.y == r[0]->y0 + pad && op.w == W - 2 * M && op.h == 3) outlined = true;
    }
    EXPECT_TRUE(filled);
    EXPECT_TRUE(outlined);

    const DrawOp* personal = FindText(ops, "Personal");
    ASSERT_NE(personal, nullptr);
    EXPECT_EQ(personal->color, draw::paper);
    EXPECT_EQ(FindText(ops, "All accounts")->color, draw::ink);
    // The name "  Savings " is drawn trimmed, so the lookup uses the trimmed text.
    const DrawOp* savings = FindText(ops, "Savings");  // trimmed
    ASSERT_NE(savings, nullptr);
    // Compact rows put the name's baseline at 45 % of the row height; the other layouts centre its
    // cap height in the row.
    if (Device().Compact) {
      EXPECT_EQ(savings->x, M + 24);
      EXPECT_EQ(savings->y, r[2]->y0 + rowH * 45 / 100);
    } else {
      EXPECT_EQ(savings->x, M + 30);
      EXPECT_EQ(savings->y, r[2]->y0 + (rowH + a->f.bodyB.CapHeight()) / 2);
    }
  }
}

TEST_F(AccountsTab, ManyAccountsKeepReadableRowsAndArePaged) {
  for (const char* device : {"pp", "move", "pure"}) {
    // With 40 accounts every page is checked; with 1500 only the first two pages are.
    for (int accounts : {40, 1500}) {
      SCOPED_TRACE(::testing::Message() << device << " " << accounts << " accounts");
      std::vector<std::string> names;
      for (int i = 0; i < accounts; ++i) names.push_back("Account " + std::to_string(i));
      auto a = app(device, names);
      const int M = Device().Margin, pad = Device().Compact ? 4 : 6;
      std::vector<std::string> seen;
      for (int page = 0;; ++page) {
        const auto ops = draw(*a);
        const auto r = rows(*a);
        ASSERT_FALSE(r.empty());
        // Every text of a row lies inside its frame: from the cap height
        // above its baseline to the descenders below it.
        for (const hit* h : r) {
          for (const DrawOp& op : ops) {
            if (op.kind != DrawOp::Kind::Text || op.y <= h->y0 || op.y >= h->y1) continue;
            // Names are drawn in bodyB at one of the two name x positions, so collecting them page
            // by page gives the order of the accounts.
            if ((op.x == M + 24 || op.x == M + 30) && op.face == &a->f.bodyB) seen.push_back(op.text);
            EXPECT_GE(op.y - op.h, h->y0 + pad + 3) << op.text;
            // The descender depth is taken as the font size rounded up minus the cap height, and
            // it must stay 3 pixels inside the padded frame.
            EXPECT_LE(op.y + static_cast<int>(std::ceil(op.face->Size())) - op.h, h->y1 - pad - 3) << op.text;
          }
        }
        // The pager sits above the tab bar, BACKUP & RESTORE above it.
        const hit* backup = FindHit(*a, "BACKUP & RESTORE");
        ASSERT_NE(backup, nullptr);
        EXPECT_LE(r.back()->y1 + 20, backup->y0);
        // From the bottom up come the tab bar, the pager row and a 20-pixel gap, with BACKUP &
        // RESTORE at least 20 pixels above that.
        const int pagerTop = Device().ScreenH - draw::g().tabH - draw::g().pagerH - 20;
        EXPECT_LE(backup->y1 + 20, pagerTop);
        const DrawOp* pageOf = nullptr;
        for (const DrawOp& op : ops) {
          if (op.kind == DrawOp::Kind::Text && op.text.starts_with("Page ")) pageOf = &op;
        }
        ASSERT_NE(pageOf, nullptr);
        EXPECT_TRUE(pageOf->text.starts_with("Page " + std::to_string(page + 1) + " of ")) << pageOf->text;
        if (accounts > 100 && page == 1) break;  // the rest pages alike
        // Stops after the last page, where NEXT > is no longer a target.
        if (!testing::Tap(*a, "NEXT >")) break;
      }
      // Each account once, in ledger order, after "All accounts".
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen[0], "All accounts");
      // "All accounts" heads only the first page; the later pages carry on with the next account,
      // with no gaps or repeats.
      for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], names[i - 1]);
      if (accounts > 100) continue;
      EXPECT_EQ(seen.size(), names.size() + 1);
      // A row on the last page chooses its account.
      auto r = rows(*a);
      // An x of 300 falls inside every row, since each row spans the width between the margins.
      ASSERT_TRUE(a->Touch(300, (r.back()->y0 + r.back()->y1) / 2));
      EXPECT_EQ(a->Profile, names.back());
      // Choosing an account sends the list back to page 0.
      EXPECT_EQ(a->Page, 0);
    }
  }
}

TEST_F(AccountsTab, NamelessAccountsShowAsNoNameEverywhere) {
  // Accounts named "" and "   " from the phone: neither blank nor a second
  // "All accounts", each with its own figures.
  const std::vector<Row> ledgerRows{
      {false, D(2025, 3, 2), "Food", 10, "Personal", "Lunch"},
      {false, D(2025, 3, 3), "Food", 20, "", "Lunch"},
      {false, D(2025, 3, 4), "Food", 40, "   ", "Lunch"},
  };
  for (const char* device : {"pp", "move", "pure"}) {
    SCOPED_TRACE(device);
    // Of these devices, only "move" uses the compact layout.
    const bool compact = std::string(device) == "move";
    // The "" account has a row drawn but no target, so the tab shows two "(no name)" texts yet
    // only three rows.
    auto a = app(device, {"Personal", "", "   "}, ledgerRows);
    struct Place {
      const char* name;
      std::function<void(draw::Canvas&)> draw;
      std::string want;  // how the texts end
      int count;
    };
    const Place places[] = {
        {"accounts tab", [&](draw::Canvas& c) { a->accounts(c); }, "(no name)", 2},
        {"header selector",
         [&](draw::Canvas& c) {
           // The header shows the chosen account, so "   " is chosen only while the transactions
           // tab is drawn, then cleared again.
           a->Profile = "   ";
           a->Tab = 1;
           a->RenderInto(c);
           a->Profile.clear();
         },
         "(no name)", 1},
        {"account picker",
         [&](draw::Canvas& c) {
           a->StartAdd();
           a->ed->field = 2;
           a->renderEdit(c);
           a->ed.reset();
         },
         "(no name)", 2},
        {"transaction rows", [&](draw::Canvas& c) { a->transactions(c); }, "(no name) \u00b7 Lunch", 2},
    };
    for (const Place& p : places) {
      SCOPED_TRACE(p.name);
      const auto ops = testing::Record(*a, p.draw);
      int count = 0, all = 0;
      for (const DrawOp& op : ops) {
        if (op.kind != DrawOp::Kind::Text) continue;
        // Counts texts ending in the expected name, and texts naming "All accounts", which must
        // not appear twice.
        count += op.text.ends_with(p.want);
        all += op.text.find("All accounts") != std::string::npos;
      }
      EXPECT_EQ(count, p.count);
      EXPECT_LE(all, 1);
    }

    // The tab: one selected row (all accounts); the "" account's own spent
    // amount; it cannot be chosen, the "   " account can.
    const auto ops = draw(*a);
    int selected = 0;
    for (const DrawOp& op : ops) {
      // A selected row is an ink fill from margin to margin, taller than the 3-pixel outline edge.
      selected += op.kind == DrawOp::Kind::Fill && op.color == draw::ink &&
                  op.w == Device().ScreenW - 2 * Device().Margin && op.h > 10;
    }
    EXPECT_EQ(selected, 1);
    // Each nameless account keeps its own spent amount: 20 for "" and 40 for "   ".
    EXPECT_NE(FindText(ops, compact ? "spent $20" : "$20"), nullptr);
    EXPECT_NE(FindText(ops, compact ? "spent $40" : "$40"), nullptr);
    const auto r = rows(*a);
    ASSERT_EQ(r.size(), 3u);  // all accounts, Personal, "   "
    // Since the "" account has no target, r[1] is Personal and r[2] is "   ".
    ASSERT_TRUE(a->Touch(300, (r[2]->y0 + r[2]->y1) / 2));
    EXPECT_EQ(a->Profile, "   ");
  }
}

TEST_F(AccountsTab, TappingARowChoosesTheAccount) {
  auto a = app("pp", {"Personal", "Savings"});
  // A stale page number, which choosing an account must reset.
  a->Page = 4;
  draw(*a);
  auto r = rows(*a);
  ASSERT_EQ(r.size(), 3u);
  // Tapping Savings chooses it, switches to the overview tab and resets Page.
  ASSERT_TRUE(a->Touch(300, (r[2]->y0 + r[2]->y1) / 2));
  EXPECT_EQ(a->Profile, "Savings");
  EXPECT_EQ(a->Tab, 0);
  EXPECT_EQ(a->Page, 0);

  a->Tab = 2;
  draw(*a);
  r = rows(*a);
  // Tapping the "All accounts" row clears Profile.
  ASSERT_TRUE(a->Touch(300, r[0]->y0 + 1));
  EXPECT_EQ(a->Profile, "");
  EXPECT_EQ(a->Tab, 0);

  a->Tab = 2;
  draw(*a);
  ASSERT_TRUE(testing::Tap(*a, "BACKUP & RESTORE"));
  // BACKUP & RESTORE opens the backups state held in bk.
  EXPECT_TRUE(a->bk.has_value());
}

}  // namespace
}  // namespace quorlin::app
