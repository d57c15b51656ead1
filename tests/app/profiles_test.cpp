// Every screen on every device profile: nothing drawn off the screen or cut,
// no two texts on top of each other, every button's label inside its
// button. And the Paper Pure's grey: every pixel of every tab grey, income
// and expenses told apart by text and by fill, the category swatches apart
// from each other and from the chart's bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "app/app.h"
#include "app/app_fixture.h"
#include "app/screens/sample_ledger.h"
#include "base/device.h"

namespace quorlin::app {
namespace {

using draw::DrawOp;
using testing::At;
using testing::D;
using testing::MakeLedger;
using testing::NewAppOn;
using testing::Row;

const Clock::time_point kNow = At(absl::CivilSecond(2025, 3, 15, 12, 0, 0));

// A month with income, expenses in more categories than the overview shows,
// long names and notes, two accounts and one entry typed on the tablet.
std::vector<Row> sampleRows() {
  std::vector<Row> rows{{true, D(2025, 3, 1), "Salary", 3250.5, "Personal", "March pay"},
                        {false, D(2025, 3, 2), "Rent and everything else that comes with the flat", 1200, "Joint",
                         "A note long enough that it cannot fit beside its category on any of the screens"},
                        {false, D(2025, 3, 14), "Coffee", 4.5, "Personal", "", "20250314T120000.000000001"}};
  const char* cats[] = {"Groceries", "Fuel", "Travel", "Gifts", "Health", "Shopping", "Phone & Internet", "Books"};
  for (int i = 0; i < 30; ++i) rows.push_back({false, D(2025, 3, 1 + i % 28), cats[i % 8], 10.0 + i * 7.25});
  for (int m = 1; m <= 12; ++m) rows.push_back({m % 2 == 0, D(2024, m, 10), "Groceries", 100.0 * m});
  return rows;
}

// Draws a frame to nowhere, so that a tap finds its targets.
void render(App& a) {
  draw::Canvas c;
  a.RenderInto(c);
}

struct Screen {
  const char* name;
  std::function<void(App&)> open;
};

class Profiles : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    a = NewAppOn(GetParam(), &kNow);
    a->Synced = true;
    a->OnExit = [] {};
    a->OnRefresh = [] {};
    a->BackupDir = a->BackupDirShown = tmp.sub("backups");
    a->SetBase(MakeLedger({"Personal", "Joint"}, sampleRows()));
    a->Profile.clear();
    a->Status = "Synced Mar 15, 12:00 PM \u00b7 last phone entry Mar 14, 11:59 PM \u00b7 45 transactions";
  }
  void TearDown() override { SetDevice("pp"); }

  std::vector<DrawOp> frame() {
    std::vector<DrawOp> ops;
    draw::Canvas c;
    c.Record(&ops);
    a->RenderInto(c);
    return ops;
  }

  testing::TempDir tmp;
  std::unique_ptr<App> a;
};

const Screen kScreens[] = {
    {"overview", [](App& a) { a.Tab = 0; }},
    {"yearly overview", [](App& a) { a.Yearly = true; }},
    {"transactions", [](App& a) { a.Tab = 1; }},
    {"accounts", [](App& a) { a.Tab = 2; }},
    {"setup", [](App& a) { a.OpenSetup(); }},
    {"backups", [](App& a) {
       a.OpenBackups();
       render(a);
       ASSERT_TRUE(testing::Tap(a, "SAVE BACKUP NOW"));
     }},
    {"editor amount", [](App& a) { a.StartAdd(); }},
    {"editor category", [](App& a) {
       a.StartAdd();
       a.ed->field = 1;
     }},
    {"editor account", [](App& a) {
       a.StartAdd();
       a.ed->field = 2;
     }},
    {"editor note", [](App& a) {
       a.StartAdd();
       render(a);
       ASSERT_TRUE(testing::Tap(a, "NOTE"));
     }},
};

TEST_P(Profiles, EveryScreenFitsWithNothingCutOrOverlapping) {
  const DeviceProfile& d = Device();
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(s.name);
    SetUp();
    s.open(*a);
    const auto ops = frame();
    std::vector<const DrawOp*> texts;
    for (const DrawOp& op : ops) {
      if (op.kind != DrawOp::Kind::Text || op.text.empty()) continue;
      texts.push_back(&op);
      EXPECT_GE(op.x, 0) << op.text;
      EXPECT_LE(op.x + op.w, d.ScreenW) << op.text;
      EXPECT_GE(op.y - op.h, 0) << op.text;
      EXPECT_LE(op.y, d.ScreenH) << op.text;
    }
    // Two texts overlap when their cap-height boxes do.
    for (size_t i = 0; i < texts.size(); ++i) {
      for (size_t j = i + 1; j < texts.size(); ++j) {
        const DrawOp &p = *texts[i], &q = *texts[j];
        const bool apart = p.x + p.w <= q.x || q.x + q.w <= p.x || p.y <= q.y - q.h || q.y <= p.y - p.h;
        EXPECT_TRUE(apart) << "\"" << p.text << "\" and \"" << q.text << "\"";
      }
    }
    for (const hit& h : a->hits) {
      EXPECT_TRUE(h.x0 >= 0 && h.y0 >= 0 && h.x1 <= d.ScreenW && h.y1 <= d.ScreenH && h.x0 < h.x1 && h.y0 < h.y1)
          << h.label;
      if (h.label.empty()) continue;
      for (const DrawOp* t : texts) {
        if (t->text != h.label) continue;
        if (t->x < h.x0 || t->x + t->w > h.x1 || t->y - t->h < h.y0 || t->y > h.y1) continue;
        goto inside;  // this target's label is drawn inside it
      }
      // A label need not be drawn (rows, keys drawn as symbols); when it is,
      // some copy of it is inside.
      for (const DrawOp* t : texts) EXPECT_NE(t->text, h.label) << "label outside its button";
    inside:;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, Profiles, ::testing::Values("pp", "move", "pure"));

// The Paper Pure's fonts keep text at 90 % or more of the Paper Pro's
// physical size: its panel has 226 pixels per inch, the Paper Pro's 229.
TEST(PaperPure, TextAtLeastNineTenthsOfThePaperProsPhysicalSize) {
  const DeviceProfile &pure = ProfileFor("pure"), &pp = ProfileFor("pp");
  EXPECT_EQ(&ProfileFor("rm2"), &pure);
  const std::pair<double, double> sizes[] = {{pure.SizeHuge, pp.SizeHuge},   {pure.SizeBig, pp.SizeBig},
                                             {pure.SizeTitle, pp.SizeTitle}, {pure.SizeHead, pp.SizeHead},
                                             {pure.SizeBody, pp.SizeBody},   {pure.SizeSmall, pp.SizeSmall}};
  for (auto [mine, theirs] : sizes) EXPECT_GE(mine / 226, 0.9 * theirs / 229) << mine;
  EXPECT_EQ(pure.ScreenW * pure.ScreenH * 2, 5256576);
  EXPECT_EQ(pure.FramebufferType, 0);
}

// Every pixel of every main tab is grey, so what a tester sees is what the
// panel shows; the palette's greys stay two levels of sixteen apart.
TEST(PaperPure, EveryMainTabIsDrawnInGrey) {
  testing::TempDir tmp;
  auto a = NewAppOn("pure", &kNow);
  a->SetBase(MakeLedger({"Personal", "Joint"}, sampleRows()));
  a->Failed = true;  // the status line in the failure colour too
  a->Status = "Sync failed: 午餐 🍜";
  for (int tab : {0, 1, 2, 3}) {
    SCOPED_TRACE(tab);
    if (tab == 3) {
      a->OpenSetup();
    } else {
      a->Tab = tab;
    }
    const auto px = a->Render();
    size_t notGrey = 0;
    for (size_t i = 0; i < px.size(); i += 4) notGrey += !(px[i] == px[i + 1] && px[i + 1] == px[i + 2]);
    EXPECT_EQ(notGrey, 0u);
  }
  std::set<int> levels;
  for (draw::Color c : {draw::paper, draw::ink, draw::red, draw::green, draw::blue}) levels.insert(draw::Shade(c).r);
  ASSERT_EQ(levels.size(), 5u);
  for (auto it = std::next(levels.begin()); it != levels.end(); ++it) {
    EXPECT_EQ(*it % 17, 0);
    EXPECT_GE(*it - *std::prev(it), 34);
  }
  SetDevice("pp");
}

// What a bar looks like: its pixels, drawn alone on a grey canvas.
std::vector<uint8_t> drawn(std::function<void(draw::Canvas&)> f) {
  draw::Canvas c(40, 40);
  c.SetGrey(true);
  f(c);
  return {c.Pixels().begin(), c.Pixels().end()};
}

// Income and expenses differ without colour: a "+" on every income figure
// and row, solid income bars beside hatched expense bars with a legend drawn
// the same way, and eight category swatches unlike each other and the bars.
TEST(PaperPure, IncomeAndExpensesDifferInTextAndFill) {
  auto a = NewAppOn("pure", &kNow);
  a->SetBase(MakeLedger({"Personal"}, {{true, D(2025, 3, 1), "Salary", 3000}, {false, D(2025, 3, 2), "Rent", 1200}}));
  a->Tab = 0;
  std::vector<DrawOp> ops;
  draw::Canvas c;
  c.Record(&ops);
  a->RenderInto(c);
  auto shown = [&](std::string_view s) { return testing::FindText(ops, s) != nullptr; };
  EXPECT_TRUE(shown("+$3,000"));  // the INCOME figure and the income row
  EXPECT_TRUE(shown("$1,200"));   // the EXPENSES figure and the expense row
  EXPECT_FALSE(shown("+$1,200"));
  int plus = 0;
  for (const DrawOp& op : ops) plus += op.kind == DrawOp::Kind::Text && op.text == "+$3,000";
  EXPECT_EQ(plus, 2);

  // The chart's bars and the legend: solid green and red on the Paper Pro.
  const auto income = drawn([](draw::Canvas& k) { k.fill(0, 0, 40, 40, draw::green); });
  std::vector<std::vector<uint8_t>> looks{income};
  auto expenses = [](draw::Canvas& k) { k.pattern(0, 0, 40, 40, draw::red, draw::Pattern::Hatch); };
  looks.push_back(drawn(expenses));
  // Every drawn fill in red on the overview is the hatched kind: count the
  // paper pixels inside the legend's expense square.
  for (const DrawOp& op : ops) {
    if (op.kind != DrawOp::Kind::Fill || !(op.color == draw::red) || op.w < 8 || op.h < 8) continue;
    int paperInside = 0;
    const auto px = c.Pixels();
    for (int y = op.y + 3; y < op.y + op.h - 3; ++y) {
      for (int x = op.x + 3; x < op.x + op.w - 3; ++x) paperInside += px[(static_cast<size_t>(y) * c.W() + x) * 4] == 255;
    }
    EXPECT_GT(paperInside, 0) << "a red fill drawn solid at " << op.x << "," << op.y;
  }
  for (draw::Color cat : draw::catColors) {
    looks.push_back(drawn([cat](draw::Canvas& k) { k.swatch(0, 0, 40, 40, cat); }));
  }
  for (size_t i = 0; i < looks.size(); ++i) {
    for (size_t j = i + 1; j < looks.size(); ++j) EXPECT_NE(looks[i], looks[j]) << i << " and " << j;
  }
  SetDevice("pp");
}

}  // namespace
}  // namespace quorlin::app
