// The transaction list tab: rows per page, the pager and its clamp, and the
// message of an empty period, on both layouts.
#include <gtest/gtest.h>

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

// Fixture for the transaction list: it builds apps whose rows are all tablet entries, draws the
// list and counts the row targets. TearDown puts the "pp" device back because the tests also build
// apps on "move" and "pure".
class TxList : public ::testing::Test {
 protected:
  void TearDown() override { SetDevice("pp"); }

  // n tablet entries in March 2025 (so each row is a target), newest on the
  // 28th and one a day going back, wrapping within the month.
  std::unique_ptr<App> app(const char* device, int n) {
    std::vector<Row> rows;
    for (int i = 0; i < n; ++i) {
      // The day wraps at 28, so 30 rows land on days 1 to 28 and then on days 1 and 2 again. The
      // amount i + 1 keeps each row's amount different, and the non-empty id makes each row a
      // tablet entry with its own target.
      rows.push_back({false, D(2025, 3, 1 + i % 28), "Food", double(i + 1), "Personal", "", "id" + std::to_string(i)});
    }
    auto a = NewAppOn(device, &now);
    a->SetBase(MakeLedger({"Personal"}, rows));
    a->Tab = 1;
    return a;
  }
  std::vector<DrawOp> draw(App& a) {
    return testing::Record(a, [&](draw::Canvas& c) { a.transactions(c); });
  }
  static int rowTargets(const App& a) {
    int n = 0;
    // Row targets are the only hits with no label; pager and first-run buttons carry text, so
    // adding the bool counts only rows.
    for (const hit& h : a.hits) n += h.label.empty();
    return n;
  }

  // The clock stands on 15 March 2025, so NewAppOn anchors on March 2025, the month that holds
  // every fixture row.
  Clock::time_point now = At(absl::CivilSecond(2025, 3, 15, 12, 0, 0));
};

TEST_F(TxList, RowsPerPage) {
  struct Case {
    const char* device;
    int count, perPage, pages;
  };
  // On "pp" 22 rows fit with no pager, and from 23 rows the pager takes room and leaves 20 per
  // page. Pages round up, so 41 rows at 20 give 3, and even 0 rows count as one page.
  const Case cases[] = {
      {"pp", 0, 22, 1},   {"pp", 22, 22, 1},   {"pp", 23, 20, 2},   {"pp", 40, 20, 2},
      {"pp", 41, 20, 3},  {"move", 13, 13, 1}, {"move", 14, 12, 2}, {"move", 25, 12, 3},
      {"pure", 21, 21, 1}, {"pure", 22, 19, 2}, {"pure", 38, 19, 2}, {"pure", 39, 19, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.device << " " << c.count);
    auto a = NewAppOn(c.device, &now);
    const auto [perPage, pages] = a->rowsPerPage(c.count, draw::g().txRowH);
    EXPECT_EQ(perPage, c.perPage);
    EXPECT_EQ(pages, c.pages);
  }
}

TEST_F(TxList, TwentyTwoRowsFitWithoutAPager) {
  auto a = app("pp", 22);
  const auto ops = draw(*a);
  EXPECT_EQ(rowTargets(*a), 22);
  EXPECT_EQ(FindHit(*a, "< PREV"), nullptr);
  EXPECT_EQ(FindHit(*a, "NEXT >"), nullptr);
  for (const DrawOp& op : ops) EXPECT_FALSE(op.text.starts_with("Page ")) << op.text;
  // Rows start at the top of the content, newest first.
  EXPECT_EQ(a->hits.front().y0, 372);
  EXPECT_EQ(a->hits.back().y1, 372 + 22 * 74);
}

TEST_F(TxList, TwentyThreeRowsMakeTwoPages) {
  for (const char* device : {"pp", "move"}) {
    SCOPED_TRACE(device);
    const bool compact = std::string_view(device) == "move";
    const int perPage = compact ? 12 : 20;
    // Three rows more than one page make a second page that holds just those three.
    auto a = app(device, perPage + 3);
    auto ops = draw(*a);
    EXPECT_EQ(rowTargets(*a), perPage);
    EXPECT_EQ(FindHit(*a, "< PREV"), nullptr);
    const hit* next = FindHit(*a, "NEXT >");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->x0, compact ? 734 : 1260);
    EXPECT_EQ(next->y0, compact ? 1502 : 1926);
    const DrawOp* label = FindText(ops, "Page 1 of 2");
    ASSERT_NE(label, nullptr);
    // The page label is centred on the screen, and its baseline sits in the middle of the pager
    // band, measured by the body face's cap height.
    EXPECT_EQ(label->x + label->w / 2, Device().ScreenW / 2);
    EXPECT_EQ(label->y, next->y0 + (draw::g().pagerH + a->f.body.CapHeight()) / 2);

    ASSERT_TRUE(testing::Tap(*a, "NEXT >"));
    EXPECT_EQ(a->Page, 1);
    ops = draw(*a);
    EXPECT_EQ(rowTargets(*a), 3);
    EXPECT_NE(FindHit(*a, "< PREV"), nullptr);
    // On the last page NEXT goes away and PREV stands at the left margin.
    EXPECT_EQ(FindHit(*a, "< PREV")->x0, Device().Margin);
    EXPECT_EQ(FindHit(*a, "NEXT >"), nullptr);
    EXPECT_NE(FindText(ops, "Page 2 of 2"), nullptr);

    ASSERT_TRUE(testing::Tap(*a, "< PREV"));
    EXPECT_EQ(a->Page, 0);
  }
}

TEST_F(TxList, PageIsClampedAndStoredBack) {
  struct Case {
    int rows, page, shown;
    bool pager;
  };
  const Case cases[] = {
      {23, 5, 1, true},   // beyond the end of two pages: the last page
      {23, -2, 0, true},  // below zero: the first
      {5, 5, 0, false},   // one page: page 0 and no pager
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rows << " rows, page " << c.page);
    auto a = app("pp", c.rows);
    a->Page = c.page;
    const auto ops = draw(*a);
    // Drawing clamps Page into the range of pages and stores it on the app, which is what this
    // reads back.
    EXPECT_EQ(a->Page, c.shown);
    // At most one of the two labels can appear, and neither does when everything fits on one page.
    EXPECT_EQ(FindText(ops, "Page 2 of 2") != nullptr, c.pager && c.shown == 1);
    EXPECT_EQ(FindText(ops, "Page 1 of 2") != nullptr, c.pager && c.shown == 0);
  }
}

TEST_F(TxList, EmptyPeriodMessageAndFirstRun) {
  struct Case {
    const char* device;
    int line1, line2, hint, buttonX;
  };
  // buttonX centres the 700-wide button: on "pp" 460 + 350 = 810, half of its 1620 width; on
  // "move" 127 + 350 = 477, half of 954.
  const Case cases[] = {{"pp", 492, 556, 612, 460}, {"move", 486, 537, 582, 127},
                        {"pure", 446, 503, 554, 352}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    // No transaction at all: the message and the first-run hint below it.
    auto a = app(c.device, 0);
    auto ops = draw(*a);
    const DrawOp* l1 = FindText(ops, "Nothing recorded in this period.");
    ASSERT_NE(l1, nullptr);
    EXPECT_EQ(l1->y, c.line1);
    EXPECT_EQ(l1->face, &a->f.bodyB);
    const DrawOp* l2 = FindText(ops, "Tap + ADD to record an expense or income.");
    ASSERT_NE(l2, nullptr);
    EXPECT_EQ(l2->y, c.line2);
    EXPECT_EQ(l2->color, draw::blue);
    const DrawOp* hint = FindText(ops, "New here? Set up your categories and accounts first:");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->y, c.hint);
    const hit* setUp = FindHit(*a, "SET UP CATEGORIES");
    ASSERT_NE(setUp, nullptr);
    EXPECT_EQ(setUp->x0, c.buttonX);
    EXPECT_EQ(setUp->x1 - setUp->x0, 700);
    // The button's top is 24 below the hint's baseline.
    EXPECT_EQ(setUp->y0, c.hint + 24);

    // Transactions elsewhere: the message alone.
    a->shift(-1);
    a->SetBase(MakeLedger({"Personal"}, {{false, D(2025, 3, 1), "Food", 1}}));
    ops = draw(*a);
    EXPECT_NE(FindText(ops, "Nothing recorded in this period."), nullptr);
    EXPECT_EQ(FindText(ops, "New here? Set up your categories and accounts first:"), nullptr);
    EXPECT_TRUE(a->hits.empty());
  }
}

TEST_F(TxList, AccountFilterAppliesToTheList) {
  auto a = NewAppOn("pp", &now);
  a->SetBase(MakeLedger({"Personal", "Savings"}, {{false, D(2025, 3, 2), "Food", 1, "Personal", "", "a"},
                                                  {false, D(2025, 3, 3), "Rent", 2, "Savings", "", "b"}}));
  // A chosen account keeps only its own rows; an empty Profile shows every account.
  a->Profile = "Savings";
  draw(*a);
  EXPECT_EQ(rowTargets(*a), 1);
  a->Profile = "";
  draw(*a);
  EXPECT_EQ(rowTargets(*a), 2);
}

}  // namespace
}  // namespace quorlin::app
