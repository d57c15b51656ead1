// The main screen's frame: header, status line, period row, account
// selector and tab bar at their places on both layouts, and what their taps
// do.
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
using testing::Tap;

class Frame : public ::testing::Test {
 protected:
  // Puts the device back to pp after every test, so a test that switched to another layout does
  // not leave Device() on it for the next test.
  void TearDown() override { SetDevice("pp"); }

  // Builds an App on the given device with a two-account ledger. The exit and refresh callbacks
  // only count their calls, and synced decides whether REFRESH is offered.
  std::unique_ptr<App> app(const char* device, bool synced) {
    auto a = NewAppOn(device, &now);
    a->Synced = synced;
    a->OnExit = [this] { ++exits; };
    a->OnRefresh = [this] { ++refreshes; };
    a->SetBase(MakeLedger({"Personal", "Savings"}, {}));
    return a;
  }
  // Renders one whole frame and returns its recorded draw operations. Rendering also rebuilds the
  // app's tap targets, so every tap below follows a fresh call.
  std::vector<DrawOp> frame(App& a) {
    return testing::Record(a, [&](draw::Canvas& c) { a.RenderInto(c); });
  }

  // Fixed at noon on 15 March 2025, which is why the period label reads "March 2025".
  Clock::time_point now = At(absl::CivilSecond(2025, 3, 15, 12, 0, 0));
  int exits = 0, refreshes = 0;
};

// The worked positions of both layouts.
struct Worked {
  const char* device;
  int exitX, btnW, refreshX, addX, addXAlone;
  int ltX, gtX, arrowW, labelCentre;
  int monthX, yearX;
  int acctX, acctY, acctW, acctH;
  int tabW;
};
// Each row puts EXIT rightmost and each further button btnW + 20 to its left: on pp, 1310 - 250 -
// 20 = 1040 for REFRESH and 1040 - 270 = 770 for + ADD. labelCentre lies midway between the
// arrows, e.g. (60 + 96 + 656) / 2 = 406 on pp and (30 + 76 + 590) / 2 = 348 on the Move.
const Worked kWorked[] = {
    {"pp", 1310, 250, 1040, 770, 1040, 60, 656, 96, 406, 782, 952, 1132, 222, 428, 96, 405},
    {"move", 744, 180, 544, 344, 544, 30, 590, 76, 348, 690, 820, 30, 262, 894, 64, 238},
    {"pure", 1132, 220, 892, 652, 892, 52, 636, 84, 386, 750, 900, 1060, 194, 292, 86, 351},
};

TEST_F(Frame, WorkedPositionsOnBothLayouts) {
  for (const Worked& w : kWorked) {
    SCOPED_TRACE(w.device);
    auto a = app(w.device, true);
    const auto ops = frame(*a);
    const draw::Layout g = draw::g();

    // Checks a labelled target's left edge, width, top and height, tracing the label so a failure
    // names the target.
    auto at = [&](std::string_view label, int x, int width, int y, int h) {
      SCOPED_TRACE(label);
      const hit* h0 = FindHit(*a, label);
      ASSERT_NE(h0, nullptr);
      EXPECT_EQ(h0->x0, x);
      EXPECT_EQ(h0->x1 - h0->x0, width);
      EXPECT_EQ(h0->y0, y);
      EXPECT_EQ(h0->y1 - h0->y0, h);
    };
    at("EXIT", w.exitX, w.btnW, g.btnY, g.btnH);
    at("REFRESH", w.refreshX, w.btnW, g.btnY, g.btnH);
    at("+ ADD", w.addX, w.btnW, g.btnY, g.btnH);
    at("<", w.ltX, w.arrowW, g.rowY, g.rowH);
    at(">", w.gtX, w.arrowW, g.rowY, g.rowH);
    at("MONTH", w.monthX, g.monthW, g.rowY, g.rowH);
    at("YEAR", w.yearX, g.yearW, g.rowY, g.rowH);
    // The last tab also takes what W / 4 leaves over.
    for (int i = 0; i < 4; ++i) {
      // On the Move tabW is 238, so the first three tabs start at 0, 238 and 476, and the last is
      // 954 - 714 = 240 wide.
      at(tabNames[i], i * w.tabW, i < 3 ? w.tabW : Device().ScreenW - 3 * w.tabW, Device().ScreenH - g.tabH, g.tabH);
    }

    // The account selector is the one unlabelled target of the frame.
    const hit* sel = nullptr;
    // Keeps the last unlabelled target found, so only that one is measured below.
    for (const hit& h : a->hits) {
      if (h.label.empty()) sel = &h;
    }
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->x0, w.acctX);
    EXPECT_EQ(sel->y0, w.acctY);
    EXPECT_EQ(sel->x1 - sel->x0, w.acctW);
    EXPECT_EQ(sel->y1 - sel->y0, w.acctH);

    const DrawOp* label = FindText(ops, "March 2025");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->x + label->w / 2, w.labelCentre);
    // The label's y is its baseline: half the row plus half the cap height below rowY centres the
    // capitals in the row.
    EXPECT_EQ(label->y, g.rowY + (g.rowH + label->face->CapHeight()) / 2);

    const DrawOp* title = FindText(ops, "TALLIMO");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->x, Device().Margin);
    EXPECT_EQ(title->y, g.titleY);

    // Compact layouts prefix the account name with "Account: ".
    const std::string acct = Device().Compact ? "Account: Personal" : "Personal";
    const DrawOp* acctText = FindText(ops, acct);
    ASSERT_NE(acctText, nullptr);
    EXPECT_EQ(acctText->color, draw::blue);
    EXPECT_EQ(acctText->face, &a->f.smallB);
    // The account text is centred on the selector's target.
    EXPECT_EQ(acctText->x + acctText->w / 2, w.acctX + w.acctW / 2);

    // Without a link there is no REFRESH and "+ ADD" takes its place.
    auto b = app(w.device, false);
    frame(*b);
    EXPECT_EQ(FindHit(*b, "REFRESH"), nullptr);
    ASSERT_NE(FindHit(*b, "+ ADD"), nullptr);
    EXPECT_EQ(FindHit(*b, "+ ADD")->x0, w.addXAlone);
  }
}

TEST_F(Frame, FacesAndColoursOfTheHeader) {
  auto a = app("pp", true);
  a->Status = "Sync failed: no route to host";
  a->Failed = true;
  auto ops = frame(*a);
  const DrawOp* status = FindText(ops, a->Status);
  ASSERT_NE(status, nullptr);
  // Failed turns the status line red; with Failed cleared, the same text is drawn in blue.
  EXPECT_EQ(status->color, draw::red);
  EXPECT_EQ(status->face, &a->f.small);
  EXPECT_EQ(status->y, draw::g().statusY);

  a->Failed = false;
  ops = frame(*a);
  EXPECT_EQ(FindText(ops, a->Status)->color, draw::blue);

  const DrawOp* add = FindText(ops, "+ ADD");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->color, draw::paper);
  EXPECT_EQ(add->face, &a->f.head);
  const DrawOp* month = FindText(ops, "MONTH");  // filled in the monthly view
  ASSERT_NE(month, nullptr);
  EXPECT_EQ(month->color, draw::paper);
  // YEAR is not the current view, so its text stays ink.
  EXPECT_EQ(FindText(ops, "YEAR")->color, draw::ink);
  // The selected tab is written on ink, the others on paper.
  EXPECT_EQ(FindText(ops, "OVERVIEW")->color, draw::paper);
  EXPECT_EQ(FindText(ops, "ACCOUNTS")->color, draw::ink);

  // A status line longer than the screen is shortened with "...".
  a->Status = std::string(300, 'x');
  ops = frame(*a);
  bool shortened = false;
  // The last text drawn at statusY decides the result: it must end in "..." and fit between the
  // two margins.
  for (const DrawOp& op : ops) {
    if (op.kind == DrawOp::Kind::Text && op.y == draw::g().statusY) {
      shortened = op.text.ends_with("...") && op.w <= Device().ScreenW - 2 * Device().Margin;
    }
  }
  EXPECT_TRUE(shortened);
}

TEST_F(Frame, HeaderAndSelectorTaps) {
  auto a = app("pp", true);
  // A non-zero page shows that moving the period resets it to 0.
  a->Page = 3;
  frame(*a);
  EXPECT_TRUE(Tap(*a, "EXIT"));
  EXPECT_TRUE(Tap(*a, "REFRESH"));
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(refreshes, 1);

  // ">" on the monthly view moves the anchor to the first of the next month.
  ASSERT_TRUE(Tap(*a, ">"));
  EXPECT_EQ(a->Anchor, D(2025, 4, 1));
  EXPECT_EQ(a->Page, 0);

  a->Page = 2;
  frame(*a);
  // pp's acctX and acctY from kWorked, ten pixels inside. The selector switches to tab 2 and also
  // resets the page.
  EXPECT_TRUE(a->Touch(1132 + 10, 222 + 10));  // the account selector
  EXPECT_EQ(a->Tab, 2);
  EXPECT_EQ(a->Page, 0);

  a->Page = 2;
  frame(*a);
  ASSERT_TRUE(Tap(*a, "TRANSACTIONS"));
  EXPECT_EQ(a->Tab, 1);
  EXPECT_EQ(a->Page, 0);

  // A button without its action is drawn but cannot be tapped.
  a->OnExit = nullptr;
  const auto ops = frame(*a);
  EXPECT_NE(FindText(ops, "EXIT"), nullptr);
  EXPECT_EQ(FindHit(*a, "EXIT"), nullptr);
  // Ten pixels inside where EXIT sits on pp. With no target there, Touch reports false.
  EXPECT_FALSE(a->Touch(1310 + 10, 44 + 10));

  // A tap outside every target does nothing.
  const int tab = a->Tab;
  EXPECT_FALSE(a->Touch(5, 200));
  EXPECT_EQ(a->Tab, tab);
}

TEST_F(Frame, AllAccountsSelectorText) {
  for (const char* device : {"pp", "move", "pure"}) {
    SCOPED_TRACE(device);
    auto a = app(device, false);
    // An empty profile stands for all accounts.
    a->Profile = "";
    auto ops = frame(*a);
    EXPECT_NE(FindText(ops, Device().Compact ? "Account: All accounts" : "All accounts"), nullptr);
  }
}

TEST_F(Frame, LastTabReachesTheScreensEdge) {
  // The Move's 954 columns leave 2 over after four tabs of 238.
  for (const char* device : {"pp", "move", "pure"}) {
    SCOPED_TRACE(device);
    auto a = app(device, false);
    a->Tab = 3;
    // Records only the tab bar, not a whole frame.
    const auto ops = testing::Record(*a, [&](draw::Canvas& c) { a->tabBar(c); });
    const int W = Device().ScreenW, H = Device().ScreenH, tabH = draw::g().tabH;
    bool selectedToEdge = false;
    for (const DrawOp& op : ops) {
      // The ink fill in the tab bar's band is the selected tab's background. The last such fill
      // seen must end exactly at the screen's right edge.
      if (op.kind == DrawOp::Kind::Fill && op.y == H - tabH && op.h == tabH && op.color == draw::ink) {
        selectedToEdge = op.x + op.w == W;
      }
    }
    EXPECT_TRUE(selectedToEdge);
    const DrawOp* label = FindText(ops, "SET UP");
    ASSERT_NE(label, nullptr);
    // The label is centred on the last tab's span: on the Move, (714 + 954) / 2 = 834.
    EXPECT_EQ(label->x + label->w / 2, (3 * (W / 4) + W) / 2);

    a->Tab = 0;
    // The bottom-right pixel lies in the widened last tab, so it selects tab 3.
    ASSERT_TRUE(a->Touch(W - 1, H - 1));
    EXPECT_EQ(a->Tab, 3);
  }
}

TEST_F(Frame, WithoutALedgerOnlyTheHeaderAndAHint) {
  for (const char* device : {"pp", "move", "pure"}) {
    SCOPED_TRACE(device);
    // No ledger and no refresh callback are given. Only OnExit is set, so EXIT and + ADD are the
    // only targets, with no tabs or period row.
    auto a = NewAppOn(device, &now);
    a->OnExit = [] {};
    const auto ops = frame(*a);
    const DrawOp* none = FindText(ops, "No data yet");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->x + none->w / 2, Device().ScreenW / 2);
    // "No data yet" sits 40 above the screen's middle, and the hint 30 below it.
    EXPECT_EQ(none->y, Device().ScreenH / 2 - 40);
    const DrawOp* hint = FindText(ops, "Tap REFRESH once the tablet is on Wi-Fi.");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->y, Device().ScreenH / 2 + 30);
    EXPECT_EQ(hint->color, draw::blue);
    EXPECT_EQ(testing::Labels(*a), (std::vector<std::string>{"EXIT", "+ ADD"}));
  }
}

TEST_F(Frame, YearlyLabelAndLongTitleFallBack) {
  auto a = app("move", true);
  // The yearly view labels the period with the bare year in the title face and fills YEAR.
  a->Yearly = true;
  auto ops = frame(*a);
  const DrawOp* year = FindText(ops, "2025");
  ASSERT_NE(year, nullptr);
  EXPECT_EQ(year->face, &a->f.title);
  EXPECT_EQ(FindText(ops, "YEAR")->color, draw::paper);

  // A long month name on the compact row drops to head but stays whole.
  a->Yearly = false;
  a->Anchor = D(2025, 9, 1);
  ops = frame(*a);
  const DrawOp* month = FindText(ops, "September 2025");
  ASSERT_NE(month, nullptr);
  const int room = 590 + 76 - 30 - 2 * 76 - 16;  // right - M - 2·arrowW - 16
  // On the Move the room is 666 - 30 - 152 - 16 = 468. The month label keeps the title face only
  // if it fits in that width.
  EXPECT_EQ(month->face, a->f.title.Width("September 2025") > room ? &a->f.head : &a->f.title);
}

}  // namespace
}  // namespace quorlin::app
