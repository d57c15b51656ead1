// The overview tab: figure boxes, balance line, top spending rows, the
// twelve-month chart and the latest rows, at the worked positions of both
// layouts, with the edge cases of each piece.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app.h"
#include "app/app_fixture.h"
#include "base/device.h"
#include "app/screens/sample_ledger.h"

namespace quorlin::app {
namespace {

using draw::DrawOp;
using testing::At;
using testing::D;
using testing::FindText;
using testing::MakeLedger;
using testing::NewAppOn;
using testing::Row;

bool isFill(const DrawOp& op) { return op.kind == DrawOp::Kind::Fill; }

// The text s drawn on baseline y, or nullptr.
const DrawOp* TextAt(const std::vector<DrawOp>& ops, std::string_view s, int y) {
  for (const DrawOp& op : ops) {
    if (op.kind == DrawOp::Kind::Text && op.text == s && op.y == y) return &op;
  }
  return nullptr;
}

// The fills of exactly this rectangle and colour.
int fills(const std::vector<DrawOp>& ops, int x, int y, int w, int h, draw::Color c) {
  return static_cast<int>(std::count_if(ops.begin(), ops.end(), [&](const DrawOp& op) {
    return isFill(op) && op.x == x && op.y == y && op.w == w && op.h == h && op.color == c;
  }));
}

class Overview : public ::testing::Test {
 protected:
  void TearDown() override { SetDevice("pp"); }

  std::unique_ptr<App> app(const char* device, const std::vector<Row>& rows,
                           std::vector<std::string> accounts = {"Personal"}) {
    auto a = NewAppOn(device, &now);
    a->SetBase(MakeLedger(accounts, rows));
    a->Profile.clear();
    return a;
  }
  std::vector<DrawOp> draw(App& a) {
    return testing::Record(a, [&](draw::Canvas& c) { a.overview(c); });
  }

  Clock::time_point now = At(absl::CivilSecond(2025, 3, 15, 12, 0, 0));
};

// Worked positions of both layouts.
struct Worked {
  const char* device;
  int boxW, left[3];
  int balanceY, topY, firstRowTop, chartHeadY, chartTop;
  int slot, barW, base, tallest;
  int latestY, rowsFit;
  int square, nameX, nameW, barX, room;
};
const Worked kWorked[] = {
    {"pp", 480, {60, 570, 1080}, 618, 694, 718, 1183, 1211, 125, 48, 1501, 252, 1620, 5, 32, 108, 529, 653, 597},
    {"move", 288, {30, 332, 634}, 550, 608, 632, 945, 973, 74, 27, 1192, 189, 1283, 2, 25, 67, 293, 376, 318},
    {"pure", 413, {52, 495, 938}, 544, 612, 636, 1047, 1075, 108, 41, 1329, 220, 1436, 4, 28, 94, 454, 564, 508},
};

TEST_F(Overview, WorkedPositionsOnBothLayouts) {
  for (const Worked& w : kWorked) {
    SCOPED_TRACE(w.device);
    // Ten expense rows in March, the largest "Rent", and one income.
    std::vector<Row> rows{{true, D(2025, 3, 1), "Salary", 3000}, {false, D(2025, 3, 2), "Rent", 1200}};
    for (int i = 0; i < 10; ++i) rows.push_back({false, D(2025, 3, 3 + i), "Food", 10});
    auto a = app(w.device, rows);
    const auto ops = draw(*a);
    const draw::Layout g = draw::g();
    const int M = Device().Margin, W = Device().ScreenW;

    // Figure boxes: the top edge of each outline, and the labels inside.
    const char* labels[] = {"INCOME", "EXPENSES", "NET"};
    const draw::Color colours[] = {draw::green, draw::red, draw::ink};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(fills(ops, w.left[i], g.contentY, w.boxW, 4, colours[i]), 1) << labels[i];
      const DrawOp* l = FindText(ops, labels[i]);
      ASSERT_NE(l, nullptr);
      EXPECT_EQ(l->x, w.left[i] + g.figH / 8);
      EXPECT_EQ(l->y, g.contentY + g.figH / 8 + a->f.smallB.CapHeight() + 4);
      EXPECT_EQ(l->color, colours[i]);
    }
    // Grey panels tell income by its "+" (colour panels by green).
    const DrawOp* income = FindText(ops, Device().Grey ? "+$3,000" : "$3,000");
    ASSERT_NE(income, nullptr);
    EXPECT_EQ(income->y, g.contentY + g.figH - g.figH / 8 - 4);
    EXPECT_LE(income->w, w.boxW - 2 * (g.figH / 8));

    EXPECT_EQ(FindText(ops, "Balance to date")->y, w.balanceY);
    const DrawOp* balance = TextAt(ops, "$1,700", w.balanceY);
    ASSERT_NE(balance, nullptr);
    EXPECT_EQ(balance->x + balance->w, W - M);
    EXPECT_EQ(balance->y, w.balanceY);

    EXPECT_EQ(FindText(ops, "TOP SPENDING")->y, w.topY);
    EXPECT_EQ(FindText(ops, "2 categories")->y, w.topY);
    // The first row's colour square, centred in the row that starts there.
    const int sqY = w.firstRowTop + g.catRowH / 2 - w.square / 2;
    EXPECT_EQ(fills(ops, M, sqY, w.square, w.square, draw::catColors[0]), 1);
    const DrawOp* rent = FindText(ops, "Rent");
    ASSERT_NE(rent, nullptr);
    EXPECT_EQ(rent->x, w.nameX);
    // The largest category's bar takes the whole room.
    EXPECT_EQ(fills(ops, w.barX, sqY, w.room, w.square, draw::catColors[0]), 1);

    EXPECT_EQ(FindText(ops, "LAST 12 MONTHS")->y, w.chartHeadY);
    const DrawOp* peak = FindText(ops, "peak $3,000");
    ASSERT_NE(peak, nullptr);
    EXPECT_EQ(peak->y, w.chartTop + static_cast<int>(0.9 * Device().SizeSmall));
    EXPECT_EQ(fills(ops, M, w.base, W - 2 * M, 4, draw::ink), 1);
    // March is the twelfth slot; its income bar is the tallest.
    const int gx = M + w.slot * 11 + (w.slot - 4 * w.slot / 5) / 2;
    EXPECT_EQ(fills(ops, gx, w.base - w.tallest, w.barW, w.tallest, draw::green), 1);
    // "Expenses" of the legend ends at the right margin.
    const DrawOp* legend = nullptr;
    for (const DrawOp& op : ops) {
      if (op.kind == DrawOp::Kind::Text && op.text == "Expenses") legend = &op;
    }
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->x + legend->w, W - M);
    EXPECT_EQ(legend->y, w.chartHeadY - 2);

    EXPECT_EQ(FindText(ops, "LATEST")->y, w.latestY);
    EXPECT_EQ(FindText(ops, "12 entries")->y, w.latestY);
    // Row separators: one per latest row drawn, each row whole above the bar.
    const int rowsDrawn = static_cast<int>(std::count_if(ops.begin(), ops.end(), [&](const DrawOp& op) {
      return isFill(op) && op.h == 2 && op.w == W - 2 * M && op.color == draw::blue;
    }));
    EXPECT_EQ(rowsDrawn, w.rowsFit);
  }
}

TEST_F(Overview, NetColourFollowsItsSign) {
  struct Case {
    double income, expense;
    std::string net;
    draw::Color colour;
  };
  const Case cases[] = {
      {100, 250.5, "-$150.50", draw::red},
      {100, 100, "$0", draw::ink},
      {100, 40, "$60", draw::ink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.net);
    auto a = app("pp", {{true, D(2025, 3, 1), "Salary", c.income}, {false, D(2025, 3, 2), "Rent", c.expense}});
    const auto ops = draw(*a);
    // The value is the third money text of the boxes: find it after "NET".
    const DrawOp* label = FindText(ops, "NET");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->color, c.colour);
    const DrawOp* value = nullptr;
    for (const DrawOp& op : ops) {
      if (op.kind == DrawOp::Kind::Text && op.text == c.net && op.x == label->x) value = &op;
    }
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->color, c.colour);
    EXPECT_EQ(fills(ops, 1080, draw::g().contentY, 480, 4, c.colour), 1);
  }
}

TEST_F(Overview, OneOfAKindIsCountedInTheSingular) {
  auto a = app("pp", {{false, D(2025, 3, 1), "Rent", 900}});
  auto ops = draw(*a);
  EXPECT_NE(FindText(ops, "1 category"), nullptr);
  EXPECT_NE(FindText(ops, "1 entry"), nullptr);
}

TEST_F(Overview, TopSpendingRows) {
  // Eight categories: more than the six rows; the smallest is tiny.
  std::vector<Row> rows;
  const double amounts[] = {5000, 900, 800, 700, 600, 500, 400, 1};
  for (int i = 0; i < 8; ++i) rows.push_back({false, D(2025, 3, 1 + i), "Cat" + std::to_string(i), amounts[i]});
  auto a = app("pp", rows);
  auto ops = draw(*a);
  EXPECT_NE(FindText(ops, "8 categories"), nullptr);
  // Row names stand at x 108; the latest rows below write categories at 210.
  for (int i = 0; i < 8; ++i) {
    const DrawOp* name = FindText(ops, "Cat" + std::to_string(i));
    EXPECT_EQ(name != nullptr && name->x == 108, i < 6) << i;
  }
  // Row i: its colour, its share and its amount at their columns.
  const int sqY1 = 718 + 68 + 68 / 2 - 16;
  EXPECT_EQ(fills(ops, 60, sqY1, 32, 32, draw::catColors[1]), 1);
  EXPECT_EQ(fills(ops, 653, sqY1, static_cast<int>(597 * 900 / 5000.0), 32, draw::catColors[1]), 1);
  const DrawOp* share = FindText(ops, "10%");  // 900 of 8901
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(share->x + share->w, 1560);
  EXPECT_EQ(share->color, draw::blue);
  const DrawOp* amount = FindText(ops, "$900");
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(amount->x + amount->w, 1620 - 60 - 100 - 12);
  EXPECT_EQ(amount->face, &a->f.bodyB);

  // A category a tiny fraction of the largest still gets a 4-pixel bar.
  a->Profile.clear();
  ops = testing::Record(*a, [&](draw::Canvas& c) { a->catRow(c, 1000, 68, "Tiny", draw::catColors[7], 1, 5000, 5001); });
  EXPECT_EQ(fills(ops, 653, 1000 + 34 - 16, 4, 32, draw::catColors[7]), 1);
  EXPECT_NE(FindText(ops, "0%"), nullptr);

  // A long name is shortened to its column.
  ops = testing::Record(*a, [&](draw::Canvas& c) {
    a->catRow(c, 1000, 68, "  A very long category name that goes on and on and on  ", draw::catColors[0], 1, 1, 1);
  });
  const DrawOp* name = nullptr;
  for (const DrawOp& op : ops) {
    if (op.kind == DrawOp::Kind::Text && op.x == 108) name = &op;
  }
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->text.starts_with("A very"));
  EXPECT_TRUE(name->text.ends_with("..."));
  EXPECT_LE(name->w, 529);
}

TEST_F(Overview, TopSpendingBarsEndBeforeTheirAmounts) {
  // Amounts too wide for their column, in bodyB and then in smallB: the
  // largest category's bar, and a smaller one's, stop short of the text.
  struct Case {
    const char* device;
    double top;
  };
  const Case cases[] = {{"pp", 1234567.89}, {"move", 1234567.89}, {"move", 1e9}, {"pp", 1e12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.device << " " << draw::money(c.top));
    auto a = app(c.device, {});
    const int h = draw::g().catRowH;
    for (double amount : {c.top, 1000.0, 999.99}) {
      SCOPED_TRACE(amount);
      const auto ops = testing::Record(*a, [&](draw::Canvas& cv) {
        a->catRow(cv, 1000, h, "Rent", draw::catColors[2], amount, c.top, c.top + 2000);
      });
      const DrawOp* text = FindText(ops, draw::money(amount));
      ASSERT_NE(text, nullptr);
      const DrawOp* bar = nullptr;
      for (const DrawOp& op : ops) {
        if (isFill(op) && op.color == draw::catColors[2] && op.x > Device().Margin) bar = &op;
      }
      ASSERT_NE(bar, nullptr);
      EXPECT_GE(bar->w, 4);
      EXPECT_LT(bar->x + bar->w, text->x);
    }
  }
}

TEST_F(Overview, EmptyPeriodHintAndFirstRun) {
  // A ledger without any transaction: the hint and the first-run button.
  auto a = app("pp", {});
  auto ops = draw(*a);
  const DrawOp* hint = FindText(ops, "No expenses yet. Tap + ADD to record one.");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->y, 718 + 68 - 10);
  EXPECT_EQ(hint->color, draw::blue);
  EXPECT_NE(FindText(ops, "New here? Set up your categories and accounts first:"), nullptr);
  EXPECT_NE(FindText(ops, "peak $0"), nullptr);
  const hit* setUp = testing::FindHit(*a, "SET UP CATEGORIES");
  ASSERT_NE(setUp, nullptr);
  EXPECT_EQ(setUp->y0, 718 + 2 * 68 + 24);
  a->su.emplace();
  a->su->kind = 2;
  ASSERT_TRUE(testing::Tap(*a, "SET UP CATEGORIES"));
  EXPECT_EQ(a->Tab, 3);
  EXPECT_EQ(a->su->kind, 0);  // opened afresh

  // Transactions in another month: the hint, but no first-run button.
  auto b = app("pp", {{false, D(2024, 1, 5), "Rent", 10}});
  ops = draw(*b);
  EXPECT_NE(FindText(ops, "No expenses yet. Tap + ADD to record one."), nullptr);
  EXPECT_EQ(testing::FindHit(*b, "SET UP CATEGORIES"), nullptr);
  EXPECT_EQ(FindText(ops, "New here? Set up your categories and accounts first:"), nullptr);
}

// The month labels of the chart, oldest first, and which one is highlighted.
std::vector<std::string> chartMonths(const std::vector<DrawOp>& ops, int baseline, std::string* blue) {
  std::vector<std::string> out;
  for (const DrawOp& op : ops) {
    if (op.kind == DrawOp::Kind::Text && op.y == baseline && op.text.size() == 3) {
      out.push_back(op.text);
      if (op.color == draw::blue) *blue = op.text;
    }
  }
  return out;
}

TEST_F(Overview, ChartMonthsFollowThePeriod) {
  const std::vector<std::string> calendar{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::vector<std::string> toMarch{"Apr", "May", "Jun", "Jul", "Aug", "Sep",
                                         "Oct", "Nov", "Dec", "Jan", "Feb", "Mar"};
  const std::vector<std::string> toJune{"Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
                                        "Jan", "Feb", "Mar", "Apr", "May", "Jun"};
  struct Case {
    const char* name;
    bool yearly;
    Day anchor;
    std::vector<std::string> months;
    std::string highlighted;
  };
  // Today is 15 March 2025.
  const Case cases[] = {
      {"current month", false, D(2025, 3, 1), toMarch, "Mar"},
      {"past month", false, D(2024, 6, 1), toJune, "Jun"},
      {"future month", false, D(2025, 6, 1), toJune, "Jun"},
      {"past year", true, D(2023, 1, 1), calendar, ""},
      {"current year", true, D(2025, 1, 1), toMarch, ""},
      {"future year", true, D(2026, 1, 1), calendar, ""},
  };
  auto a = app("pp", {{false, D(2025, 3, 10), "Rent", 10}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a->Yearly = c.yearly;
    a->Anchor = c.anchor;
    const auto ops = testing::Record(*a, [&](draw::Canvas& cv) { a->chart(cv, 1211, 330, a->period().end); });
    std::string blue;
    EXPECT_EQ(chartMonths(ops, 1211 + 330, &blue), c.months);
    EXPECT_EQ(blue, c.highlighted);
  }
}

TEST_F(Overview, ChartBarsScaleToThePeak) {
  // Expenses of 100 in January 2024 and 50 in March 2024, income of 25 in
  // February, in the yearly view of 2024.
  auto a = app("pp", {{false, D(2024, 1, 10), "Rent", 100},
                      {true, D(2024, 2, 10), "Salary", 25},
                      {false, D(2024, 3, 10), "Food", 50},
                      {false, D(2023, 12, 31), "Food", 1000}});  // outside the twelve months
  a->Yearly = true;
  a->Anchor = D(2024, 1, 1);
  const auto ops = testing::Record(*a, [&](draw::Canvas& c) { a->chart(c, 1211, 330, a->period().end); });
  EXPECT_NE(FindText(ops, "peak $100"), nullptr);
  const int gx0 = 60 + 12, gx1 = 60 + 125 + 12, gx2 = 60 + 250 + 12;
  EXPECT_EQ(fills(ops, gx0 + 52, 1501 - 252, 48, 252, draw::red), 1);
  EXPECT_EQ(fills(ops, gx1, 1501 - 63, 48, 63, draw::green), 1);
  EXPECT_EQ(fills(ops, gx2 + 52, 1501 - 126, 48, 126, draw::red), 1);
}

// A category of only spaces, from the phone or pasted, shows as a blank
// account does, in the top categories and in its row.
TEST_F(Overview, ACategoryOfOnlySpacesShowsAsNoName) {
  auto a = app("pp", {{false, D(2025, 3, 5), " \t ", 12.5, "Personal", "Lunch"}}, {"Personal"});
  const auto ops = draw(*a);
  const auto named = std::count_if(ops.begin(), ops.end(), [](const DrawOp& op) {
    return op.kind == DrawOp::Kind::Text && op.text == "(no name)";
  });
  EXPECT_EQ(named, 2);
}

TEST_F(Overview, LatestRowsAndTheirDetails) {
  auto a = app("pp", {{false, D(2025, 3, 5), "Food", 12.5, "Personal", "Lunch", "20250305T120000.000000000"},
                      {true, D(2025, 3, 4), "Salary", 100, "Savings"},
                      {false, D(2025, 3, 3), "  Fuel  ", 40, "Personal", ""}},
                 {"Personal", "Savings"});
  a->Synced = true;
  auto ops = draw(*a);
  const int b = 1638 + (74 + a->f.bodyB.CapHeight()) / 2;
  // The tablet entry, all accounts shown, a link configured.
  const DrawOp* detail = FindText(ops, "Personal \u00b7 Lunch \u00b7 added here");
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->y, b);
  EXPECT_EQ(detail->color, draw::blue);
  const DrawOp* date = FindText(ops, "Mar 05");
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->x, 60);
  ASSERT_NE(TextAt(ops, "Food", b), nullptr);
  EXPECT_EQ(TextAt(ops, "Food", b)->x, 60 + 150);
  EXPECT_EQ(FindText(ops, "-$12.50"), nullptr);
  const DrawOp* expense = TextAt(ops, "$12.50", b);
  ASSERT_NE(expense, nullptr);
  EXPECT_EQ(expense->color, draw::red);
  EXPECT_EQ(expense->x + expense->w, 1560);
  const DrawOp* income = TextAt(ops, "+$100", b + 74);
  ASSERT_NE(income, nullptr);
  EXPECT_EQ(income->color, draw::green);
  EXPECT_NE(TextAt(ops, "Savings", b + 74), nullptr);
  EXPECT_NE(TextAt(ops, "Fuel", b + 2 * 74), nullptr);  // trimmed

  // Only the tablet entry is a target, over its whole row.
  std::vector<const hit*> rows;
  for (const hit& h : a->hits) {
    if (h.label.empty()) rows.push_back(&h);
  }
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->x0, 60);
  EXPECT_EQ(rows[0]->x1, 1560);
  EXPECT_EQ(rows[0]->y0, 1638);
  EXPECT_EQ(rows[0]->y1, 1638 + 74);

  // With an account chosen the detail is the note alone, and without a link
  // there is no marker; no note, nothing after the category.
  a->Synced = false;
  a->Profile = "Personal";
  ops = draw(*a);
  EXPECT_NE(TextAt(ops, "Lunch", b), nullptr);
  for (const DrawOp& op : ops) {
    EXPECT_EQ(op.text.find("added here"), std::string::npos);
    if (op.kind == DrawOp::Kind::Text && op.y == b + 74) {
      EXPECT_TRUE(op.text == "Mar 03" || op.text == "Fuel" || op.text == "$40") << op.text;
    }
  }
}

TEST_F(Overview, CompactRowHasTwoLines) {
  auto a = app("move", {{false, D(2025, 3, 5), "Food", 12.5, "Personal", "Lunch", "20250305T120000.000000000"}});
  a->Synced = true;
  const auto ops = draw(*a);
  const int y = 1301;
  const DrawOp* cat = TextAt(ops, "Food", y + 92 * 44 / 100);
  ASSERT_NE(cat, nullptr);
  EXPECT_EQ(cat->x, 30);
  const DrawOp* amount = TextAt(ops, "$12.50", y + 92 * 44 / 100);
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(amount->color, draw::red);
  EXPECT_EQ(amount->x + amount->w, 954 - 30);
  const DrawOp* line2 = FindText(ops, "Mar 05 \u00b7 Personal \u00b7 Lunch \u00b7 added here");
  ASSERT_NE(line2, nullptr);
  EXPECT_EQ(line2->y, y + 92 * 82 / 100);
  EXPECT_EQ(line2->face, &a->f.small);
}

TEST_F(Overview, TappingATabletRowOpensTheEditor) {
  auto a = app("pp", {{false, D(2025, 3, 5), "Food", 12.5, "Personal", "Lunch", "20250305T120000.000000000"}});
  a->Store.Entries.push_back({"20250305T120000.000000000", false, "2025-03-05", 12.5, "Food", "Personal", "Lunch"});
  draw(*a);
  ASSERT_TRUE(a->Touch(800, 1638 + 30));
  ASSERT_TRUE(a->ed.has_value());
  EXPECT_EQ(a->ed->e.ID, "20250305T120000.000000000");
}

TEST_F(Overview, OnlyWholeRowsAboveTheTabBar) {
  std::vector<Row> rows;
  for (int i = 0; i < 9; ++i) rows.push_back({false, D(2025, 3, 1 + i), "Food", 1, "Personal", "", "id" + std::to_string(i)});
  auto a = app("pp", rows);
  draw(*a);
  int targets = 0;
  for (const hit& h : a->hits) {
    if (h.label.empty()) {
      ++targets;
      EXPECT_LE(h.y1, 2160 - 130 - 20);
    }
  }
  EXPECT_EQ(targets, 5);
  // Newest first.
  const auto ops = draw(*a);
  EXPECT_EQ(FindText(ops, "Mar 09")->y, 1638 + (74 + a->f.bodyB.CapHeight()) / 2);
  EXPECT_NE(FindText(ops, "9 entries"), nullptr);
}

}  // namespace
}  // namespace quorlin::app
