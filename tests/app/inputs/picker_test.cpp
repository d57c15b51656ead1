/*
 * Drives App::picker, the paged grid of names in the editor's lower panel. Each test records one
 * frame into draw ops and then reads App::hits, the tap targets picker registers, and may Touch
 * one before drawing again. The page index is an int the caller owns: picker pulls it back into
 * range, and the pager targets change it. The add cell counts as an item but only on the first
 * page. A cell is selected only when its listed name matches the current name exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_fixture.h"

namespace quorlin::app {
namespace {

using testing::FindHit;
using testing::FindText;
using testing::NewApp;
using testing::Record;

// A fixed clock, so every App built here sees the same moment.
const Clock::time_point kNow = testing::At(absl::CivilSecond(2025, 3, 15, 12, 0, 0));

// Builds n distinct names "Cat 0" to "Cat n-1", each with the prefix cells() counts.
std::vector<std::string> names(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("Cat " + std::to_string(i));
  return out;
}

// Counts the grid cells on the last frame: the name cells plus the add cell, and not the pager's
// PREV or NEXT targets.
int cells(const App& a) {
  int n = 0;
  for (const hit& h : a.hits) {
    if (h.label.starts_with("Cat ") || h.label == "+ ADD IT") ++n;
  }
  return n;
}

// The editor's lower panel on each device: one page holds 24 / 20 items
// under a pager row, 27 / 22 without one.
TEST(Picker, PagerAppearsOnlyWhenTheItemsOverflowOnePageWithIt) {
  struct Case {
    const char* device;
    int top, bottom, perWithPager;
  } cases[] = {{"pp", 958, 2100, 24}, {"move", 726, 1666, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    auto a = NewApp(c.device, &kNow);

    // Exactly one page's worth with the pager row: no pager, all shown.
    int page = 0;
    // On pp, 23 names plus the add cell make 24 items, no more than a paged page holds, so no
    // pager row is drawn.
    auto list = names(c.perWithPager - 1);
    auto ops = Record(*a, [&](draw::Canvas& cv) {
      a->picker(cv, c.top, c.bottom, page, "+ ADD IT", list, "", nullptr, nullptr);
    });
    EXPECT_EQ(cells(*a), c.perWithPager);
    EXPECT_EQ(FindHit(*a, "NEXT >"), nullptr);
    EXPECT_EQ(FindText(ops, "Page 1 of 1"), nullptr);

    // One more: two pages, the first full, the second holding the rest.
    list = names(c.perWithPager);
    // On pp, 24 names plus the add cell make 25 items: page 1 holds 24 cells under the pager, and
    // page 2 holds the last name alone.
    ops = Record(*a, [&](draw::Canvas& cv) {
      a->picker(cv, c.top, c.bottom, page, "+ ADD IT", list, "", nullptr, nullptr);
    });
    EXPECT_EQ(cells(*a), c.perWithPager);
    EXPECT_NE(FindText(ops, "Page 1 of 2"), nullptr);
    EXPECT_EQ(FindHit(*a, "< PREV"), nullptr);
    const hit* next = FindHit(*a, "NEXT >");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->y1, c.bottom);
    ASSERT_TRUE(a->Touch(next->x0 + 1, next->y0 + 1));
    EXPECT_EQ(page, 1);

    ops = Record(*a, [&](draw::Canvas& cv) {
      a->picker(cv, c.top, c.bottom, page, "+ ADD IT", list, "", nullptr, nullptr);
    });
    EXPECT_EQ(cells(*a), 1);
    EXPECT_EQ(FindHit(*a, "+ ADD IT"), nullptr);  // the add cell is on page 1 only
    EXPECT_NE(FindText(ops, "Page 2 of 2"), nullptr);
    EXPECT_EQ(FindHit(*a, "NEXT >"), nullptr);
    const hit* prev = FindHit(*a, "< PREV");
    ASSERT_NE(prev, nullptr);
    // On page 2 the leftover name takes the first cell, at the panel's top-left corner.
    const hit& first = a->hits.front();
    EXPECT_EQ(first.label, list.back());
    EXPECT_EQ(first.x0, Device().Margin);
    EXPECT_EQ(first.y0, c.top);
    ASSERT_TRUE(a->Touch(prev->x0 + 1, prev->y0 + 1));
    EXPECT_EQ(page, 0);
  }
}

TEST(Picker, CellsLieInAGridAndTheirTargetsReportTheNameAsListed) {
  auto a = NewApp("pp", &kNow);
  int page = 0;
  std::vector<std::string> list = {" Food ", "Rent", "Fuel", "Gym"};
  std::vector<std::string> picked;
  int adds = 0;
  auto ops = Record(*a, [&](draw::Canvas& cv) {
    a->picker(cv, 958, 2100, page, "+ NEW CATEGORY", list, "Rent",
              [&](const std::string& s) { picked.push_back(s); }, [&] { ++adds; });
  });
  ASSERT_EQ(a->hits.size(), 5u);
  // These are pp sizes. Item 4 has x0 = 60 + 489 + 16 and y0 = 958 + 100 + 16, so it sits in
  // column two of row two, and a row holds three cells: add, Food, Rent, then Fuel, Gym.
  const int cw = 489, pgap = 16, ch = 100;
  const hit& gym = a->hits[4];  // item 4: second row, second column
  EXPECT_EQ(gym.label, "Gym");
  EXPECT_EQ(gym.x0, 60 + cw + pgap);
  EXPECT_EQ(gym.y0, 958 + ch + pgap);
  EXPECT_EQ(gym.x1 - gym.x0, cw);
  EXPECT_EQ(gym.y1 - gym.y0, ch);

  // Shown trimmed, handed over as listed.
  EXPECT_NE(FindText(ops, "Food"), nullptr);
  // hits[1] is " Food " and hits[0] is the add cell, so one pick and one add are expected.
  ASSERT_TRUE(a->Touch(a->hits[1].x0 + 1, a->hits[1].y0 + 1));
  ASSERT_TRUE(a->Touch(a->hits[0].x0 + 1, a->hits[0].y0 + 1));
  EXPECT_EQ(picked, std::vector<std::string>{" Food "});
  EXPECT_EQ(adds, 1);
}

TEST(Picker, SelectedCellIsFoundByExactComparison) {
  auto a = NewApp("pp", &kNow);
  int page = 0;
  const std::vector<std::string> list = {"Food", "food", " Rent"};
  struct Case {
    const char* current;
    const char* filledText;  // the name drawn on paper, or "" for none
  } cases[] = {{"Food", "Food"}, {"food", "food"}, {"FOOD", ""}, {"Rent", ""}, {" Rent", "Rent"}};
  for (const auto& c : cases) {
    // The selected cell is filled, so its name is the text drawn in paper colour; with no exact
    // match no such text is drawn.
    auto ops = Record(*a, [&](draw::Canvas& cv) { a->picker(cv, 958, 2100, page, "+", list, c.current, nullptr, nullptr); });
    std::string onPaper;
    for (const draw::DrawOp& op : ops) {
      if (op.kind == draw::DrawOp::Kind::Text && op.color == draw::paper) onPaper = op.text;
    }
    EXPECT_EQ(onPaper, c.filledText) << c.current;
  }
}

TEST(Picker, PageLeftOverFromALongerListIsPulledBack) {
  auto a = NewApp("move", &kNow);
  for (int start : {7, -3}) {
    int page = start;
    auto list = names(30);  // 31 items at 20 a page: two pages
    Record(*a, [&](draw::Canvas& cv) { a->picker(cv, 726, 1666, page, "+ ADD IT", list, "", nullptr, nullptr); });
    // On move, 30 names plus the add cell make 31 items, two pages at 20 each, so page 7 is pulled
    // back to 1 and page -3 up to 0.
    EXPECT_EQ(page, start > 0 ? 1 : 0);
  }
}

}  // namespace
}  // namespace quorlin::app
