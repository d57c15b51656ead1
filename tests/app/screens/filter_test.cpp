// Drill-down and search: a TOP SPENDING row opens the list of its category
// with a filter line, which the period and account steps keep and another
// tab or CLEAR ends; the page of every category; a chart month; the search's
// matching (case, accents, fields, account) and its screens.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app.h"
#include "app/app_fixture.h"
#include "app/screens/sample_ledger.h"
#include "app/search.h"
#include "base/device.h"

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
using testing::Tap;

// Every row is a tablet entry, so each row of a list is one target without
// a label below the period row.
std::vector<Row> sample() {
  return {
      {false, D(2025, 3, 2), "Groceries", 10, "Personal", "Market", "a"},
      {false, D(2025, 3, 5), "Groceries", 20, "Joint", "Weekly shop", "b"},
      {true, D(2025, 3, 6), "Groceries", 100, "Personal", "Refund", "c"},  // income: not spending
      {false, D(2025, 3, 4), "groceries", 3, "Personal", "", "d"},        // another category
      {false, D(2025, 3, 1), "Rent", 500, "Joint", "", "e"},
      {false, D(2025, 3, 3), "Fuel", 40, "Personal", "", "f"},
      {false, D(2025, 2, 10), "Groceries", 7, "Personal", "", "g"},
  };
}

class Filter : public ::testing::Test {
 protected:
  void TearDown() override { SetDevice("pp"); }

  std::unique_ptr<App> app(const char* device = "pp", const std::vector<Row>& rows = sample()) {
    auto a = NewAppOn(device, &now);
    a->SetBase(MakeLedger({"Personal", "Joint"}, rows));
    a->chooseAccount("");
    return a;
  }
  static std::vector<DrawOp> frame(App& a) {
    return testing::Record(a, [&](draw::Canvas& c) { a.RenderInto(c); });
  }
  // The list's rows on the frame last drawn.
  static int rows(const App& a) {
    int n = 0;
    for (const hit& h : a.hits) n += h.label.empty() && h.y0 >= draw::g().contentY && h.y1 <= Device().ScreenH - draw::g().tabH;
    return n;
  }
  // The text of the filter line, or "" when none is drawn.
  static std::string line(const std::vector<DrawOp>& ops) {
    const int y = draw::g().contentY;
    for (const DrawOp& op : ops) {
      if (op.kind == DrawOp::Kind::Text && op.y > y && op.y < y + draw::g().pagerH && op.x == Device().Margin + 24) {
        return op.text;
      }
    }
    return "";
  }

  Clock::time_point now = At(absl::CivilSecond(2025, 3, 15, 12, 0, 0));
};

TEST_F(Filter, TopSpendingRowOpensItsCategoryOfThePeriod) {
  struct Case {
    const char* what;
    const char* device;
    bool yearly;
    const char* account;
    const char* category;
    const char* line;
    int rows;
  };
  const Case cases[] = {
      {"in the month", "pp", false, "", "Groceries", "Groceries \u00b7 2 entries \u00b7 $30", 2},
      {"in the year", "pp", true, "", "Groceries", "Groceries \u00b7 3 entries \u00b7 $37", 3},
      {"of one account", "pp", false, "Personal", "Groceries", "Groceries \u00b7 1 entry \u00b7 $10", 1},
      {"with one entry", "move", false, "", "Fuel", "Fuel \u00b7 1 entry \u00b7 $40", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = app(c.device);
    a->Yearly = c.yearly;
    a->chooseAccount(c.account);
    frame(*a);
    ASSERT_TRUE(Tap(*a, c.category));
    EXPECT_EQ(a->Tab, 1);
    ASSERT_TRUE(a->filter);
    EXPECT_EQ(a->filter->category, c.category);
    const auto ops = frame(*a);
    EXPECT_EQ(line(ops), c.line);
    EXPECT_EQ(rows(*a), c.rows);
    // The period and account the overview showed stay.
    EXPECT_EQ(a->Yearly, c.yearly);
    EXPECT_EQ(a->Profile, c.account);
  }
}

TEST_F(Filter, StepsKeepTheFilterAnotherTabOrClearEndsIt) {
  auto a = app();
  frame(*a);
  ASSERT_TRUE(Tap(*a, "Groceries"));

  // Through the months of one category.
  frame(*a);
  ASSERT_TRUE(Tap(*a, "<"));
  auto ops = frame(*a);
  EXPECT_EQ(line(ops), "Groceries \u00b7 1 entry \u00b7 $7");
  ASSERT_TRUE(Tap(*a, "<"));
  ops = frame(*a);
  EXPECT_EQ(line(ops), "Groceries \u00b7 0 entries \u00b7 $0");
  EXPECT_NE(FindText(ops, "No Groceries expenses in this period."), nullptr);
  EXPECT_EQ(rows(*a), 0);
  ASSERT_TRUE(Tap(*a, "YEAR"));
  ops = frame(*a);
  EXPECT_EQ(line(ops), "Groceries \u00b7 3 entries \u00b7 $37");

  // The account selector leads to the accounts and back to the list.
  ASSERT_TRUE(a->Touch(1132 + 10, 222 + 10));
  EXPECT_EQ(a->Tab, 2);
  frame(*a);
  std::vector<hit> accountRows;
  for (const hit& h : a->hits) {
    if (h.label.empty() && h.y0 >= draw::g().contentY) accountRows.push_back(h);
  }
  ASSERT_EQ(accountRows.size(), 3u);  // all, Personal, Joint
  ASSERT_TRUE(a->Touch(accountRows[2].x0 + 10, accountRows[2].y0 + 10));
  EXPECT_EQ(a->Tab, 1);
  EXPECT_EQ(a->Profile, "Joint");
  ops = frame(*a);
  EXPECT_EQ(line(ops), "Groceries \u00b7 1 entry \u00b7 $20");

  // CLEAR: the whole list of the period again.
  ASSERT_TRUE(Tap(*a, "CLEAR"));
  EXPECT_FALSE(a->filter);
  ops = frame(*a);
  EXPECT_EQ(line(ops), "");
  EXPECT_EQ(rows(*a), 2);  // Joint's rows of 2025

  // Another tab ends it; the same tab does not.
  a->drillDown("Rent");
  frame(*a);
  ASSERT_TRUE(Tap(*a, "TRANSACTIONS"));
  EXPECT_TRUE(a->filter);
  frame(*a);
  ASSERT_TRUE(Tap(*a, "OVERVIEW"));
  EXPECT_FALSE(a->filter);
  ops = frame(*a);
  EXPECT_NE(FindText(ops, "TOP SPENDING"), nullptr);
}

TEST_F(Filter, EveryCategoryPageLeadsToTheSameDrillDown) {
  // Thirty categories in March: the overview shows six, the page all of
  // them, in two pages on the Paper Pro.
  std::vector<Row> rs;
  for (int i = 0; i < 30; ++i) rs.push_back({false, D(2025, 3, 1 + i % 28), "Cat " + std::to_string(i), 100.0 - i});
  auto a = app("pp", rs);
  frame(*a);
  ASSERT_TRUE(Tap(*a, "30 categories"));
  EXPECT_TRUE(a->allCategories);
  EXPECT_EQ(a->Tab, 0);
  auto ops = frame(*a);
  EXPECT_NE(FindText(ops, "30 categories \u00b7 $2,565"), nullptr);
  EXPECT_NE(FindText(ops, "Page 1 of 2"), nullptr);
  EXPECT_NE(FindText(ops, "Cat 0"), nullptr);
  EXPECT_NE(FindText(ops, "Cat 19"), nullptr);  // beyond the overview's six
  ASSERT_TRUE(Tap(*a, "NEXT >"));
  frame(*a);
  ASSERT_TRUE(Tap(*a, "Cat 29"));
  EXPECT_EQ(a->Tab, 1);
  EXPECT_FALSE(a->allCategories);
  EXPECT_EQ(a->Page, 0);
  ops = frame(*a);
  EXPECT_EQ(line(ops), "Cat 29 \u00b7 1 entry \u00b7 $71");

  // BACK, and the OVERVIEW tab, close the page.
  a->allCategories = true;
  a->Tab = 0;
  frame(*a);
  ASSERT_TRUE(Tap(*a, "< BACK"));
  EXPECT_FALSE(a->allCategories);
  a->allCategories = true;
  frame(*a);
  ASSERT_TRUE(Tap(*a, "OVERVIEW"));
  EXPECT_FALSE(a->allCategories);
}

TEST_F(Filter, ChartMonthShowsThatMonth) {
  auto a = app("move");
  a->Yearly = true;
  frame(*a);
  ASSERT_TRUE(Tap(*a, "Feb 2025"));
  EXPECT_FALSE(a->Yearly);
  EXPECT_EQ(a->Anchor, D(2025, 2, 1));
  frame(*a);
  ASSERT_TRUE(Tap(*a, "Apr 2024"));  // the chart's first month
  EXPECT_EQ(a->Anchor, D(2024, 4, 1));
}

// ---- Search ---------------------------------------------------------------

TEST(SearchIndex, MatchesFoldedCategoryNoteOrAccount) {
  auto l = MakeLedger({"Personal", "Joint"},
                      {
                          {false, D(2025, 3, 1), "Coffee", 3, "Personal", "Café"},             // 0
                          {false, D(2025, 3, 2), "Coffee", 4, "Personal", "CAFÉ AU LAIT"},     // 1
                          {false, D(2025, 3, 2), "Coffee", 5, "Personal", "cafe\u0301"},       // 2
                          {false, D(2024, 7, 9), "Health", 90, "Personal", "Dentist"},         // 3
                          {false, D(2025, 1, 3), "Rent", 900, "Joint", ""},                    // 4
                          {false, D(2025, 1, 4), "Groceries", 30, "Personal", "weekly  shop"}, // 5
                          {false, D(2025, 1, 5), "食料品", 12, "Personal", "スーパー"},          // 6
                          {false, D(2023, 5, 6), "Dentistry", 70, "Personal", ""},             // 7
                      });
  const SearchIndex index(*l);
  struct Case {
    const char* query;
    const char* account;
    std::vector<size_t> found;  // newest first; same day, later entered first
  };
  const Case cases[] = {
      {"cafe", "", {2, 1, 0}},          {"CAFÉ", "", {2, 1, 0}},
      {"cafe\u0301", "", {2, 1, 0}},    {"Café au", "", {1}},
      {"dentist", "", {3, 7}},          // a note and a category
      {"joint", "", {4}},               // the account's name
      {"groceries", "", {5}},           {"  Weekly  Shop ", "", {5}},  // trimmed, inner spaces kept
      {"weekly shop", "", {}},          {"食料", "", {6}},
      {"スーパー", "", {6}},             {"xyz", "", {}},
      {"", "", {}},                     {"   ", "", {}},
      {"cafe", "Joint", {}},            {"rent", "Joint", {4}},
      {"cafe", "Nobody", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "\"" << c.query << "\" in \"" << c.account << "\"");
    EXPECT_EQ(index.Find(c.account, c.query), c.found);
  }
}

TEST_F(Filter, SearchFromTheKeyboardToPagedResults) {
  for (const char* device : {"pp", "move"}) {
    SCOPED_TRACE(device);
    // Thirty coffees over two years, and one gift each way.
    std::vector<Row> rs;
    for (int i = 0; i < 30; ++i) {
      rs.push_back({false, D(2024 + i % 2, 1 + i % 12, 1 + i), "Coffee", 2, "Personal", i % 3 ? "Café" : "CAFE\u0301",
                    "c" + std::to_string(i)});
    }
    rs.push_back({false, D(2025, 3, 1), "Gifts", 20, "Personal", "Birthday", "g1"});
    rs.push_back({true, D(2025, 3, 2), "Gifts", 50, "Joint", "From Ann", "g2"});
    auto a = app(device, rs);
    a->Store.Entries.push_back({"c23", false, "2025-12-24", 2, "Coffee", "Personal", "Café"});
    a->Tab = 1;
    frame(*a);
    ASSERT_TRUE(Tap(*a, "SEARCH"));
    ASSERT_TRUE(a->filter && a->filter->search && a->filter->typing);
    auto ops = frame(*a);
    EXPECT_NE(FindText(ops, "Type part of a category, note or account name."), nullptr);
    EXPECT_EQ(rows(*a), 0);  // an empty query shows nothing

    for (const char* key : {"SHIFT", "c", "a", "f", "e"}) ASSERT_TRUE(Tap(*a, key));
    EXPECT_EQ(a->filter->kb.text, "Cafe");
    ops = frame(*a);
    EXPECT_NE(FindText(ops, "30 entries \u00b7 $60 \u00b7 DONE lists them all"), nullptr);
    EXPECT_GT(rows(*a), 0);  // the newest above the keys

    ASSERT_TRUE(Tap(*a, "DONE"));
    EXPECT_FALSE(a->filter->typing);
    ops = frame(*a);
    EXPECT_EQ(line(ops), "\u201cCafe\u201d \u00b7 30 entries \u00b7 $60");
    EXPECT_NE(FindText(ops, Device().Compact ? "Page 1 of 3" : "Page 1 of 2"), nullptr);
    // Each row carries its year.
    for (const char* date : {"Dec 24, 2025", "Oct 22, 2025"}) {
      EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [&](const DrawOp& op) { return op.text.starts_with(date); }))
          << date;
    }

    // A tablet entry among the results opens the editor; the first row is
    // the newest.
    std::vector<hit> found;
    for (const hit& h : a->hits) {
      if (h.label.empty() && h.y0 >= draw::g().contentY) found.push_back(h);
    }
    ASSERT_FALSE(found.empty());
    ASSERT_TRUE(a->Touch(found[0].x0 + 10, found[0].y0 + 10));
    ASSERT_TRUE(a->ed);
    EXPECT_EQ(a->ed->e.ID, "c23");
    a->ed.reset();

    // Both kinds in the totals; a period step leaves the search alone.
    a->filter->kb.text = "gift";
    ASSERT_TRUE(Tap(*a, "<"));
    ops = frame(*a);
    EXPECT_EQ(line(ops), "\u201cgift\u201d \u00b7 2 entries \u00b7 $20 \u00b7 +$50");

    // No match says so; a tap on the line takes the query back to the keys.
    a->filter->kb.text = "tea";
    ops = frame(*a);
    EXPECT_EQ(line(ops), "\u201ctea\u201d \u00b7 0 entries \u00b7 $0");
    EXPECT_NE(FindText(ops, "Nothing matches \u201ctea\u201d."), nullptr);
    ASSERT_TRUE(Tap(*a, "FILTER"));
    EXPECT_TRUE(a->filter->typing);
    frame(*a);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Tap(*a, "DEL"));
    frame(*a);
    ASSERT_TRUE(Tap(*a, "DONE"));  // an empty query ends the search
    EXPECT_FALSE(a->filter);

    // Its index goes with it, and so does the ledger it was made of.
    const std::weak_ptr<const ledger::Ledger> searched = a->L;
    a->SetBase(MakeLedger({"Personal"}, {}));
    frame(*a);
    EXPECT_TRUE(searched.expired());
  }
}

TEST_F(Filter, NothingChangesWithoutAFilter) {
  // The overview's new targets are all labelled, so its drawing and its
  // unlabelled targets (tablet rows, the selector) are as before; the list
  // without a filter draws no filter line.
  auto a = app();
  a->Tab = 1;
  auto ops = frame(*a);
  EXPECT_EQ(line(ops), "");
  EXPECT_EQ(rows(*a), 6);
  EXPECT_NE(FindHit(*a, "SEARCH"), nullptr);
  a->Tab = 0;
  frame(*a);
  EXPECT_EQ(FindHit(*a, "SEARCH"), nullptr);
}

}  // namespace
}  // namespace quorlin::app
