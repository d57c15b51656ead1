// The setup screen: its layout on both devices, choosing a list, selecting
// and adding names, removing categories and the refusals that protect
// accounts, each change saved through persist.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app_fixture.h"
#include "store/merge.h"

namespace quorlin::app {
namespace {

using testing::FindHit;
using testing::FindText;
using testing::Tap;

// Builds a synced-ledger transaction of amount 10 on 2025-03-01 in the given profile and category.
// A transaction like this makes its category or account count as in use.
ledger::Tx tx(std::string profile, std::string category) {
  ledger::Tx t;
  t.Date = MakeDay(2025, 3, 1);
  t.Amount = 10;
  t.Profile = std::move(profile);
  t.Category = std::move(category);
  return t;
}

// Builds a tablet store entry of amount 5 with a fixed date string. Its ID is passed in, so a test
// can give it the timestamp-like form used across these tests.
store::Entry entry(std::string id, std::string account, std::string category) {
  store::Entry e;
  e.ID = std::move(id);
  e.Date = "2025-03-02";
  e.Amount = 5;
  e.Account = std::move(account);
  e.Category = std::move(category);
  return e;
}

// Runs on each device named by the parameter. "move" selects the compact layout, whose geometry
// the tests check against W and M.
class SetupScreen : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Pins the clock at 2025-03-15 12:00 so the app's view of today is the same on every run.
    now = testing::At(absl::CivilSecond(2025, 3, 15, 12, 0, 0));
    a = testing::NewApp(GetParam(), &now);
    // Keeps a copy of every store handed to save, so tests can count saves and compare contents. A
    // save fails with saveError whenever that string is non-empty.
    a->OnSave = [this](const store::Store& s) -> Status {
      saves.push_back(s);
      if (!saveError.empty()) return Fail(saveError);
      return {};
    };
    a->OnExit = [this] { exited = true; };
    // Opens setup last, so each test starts on the setup screen with fresh su state.
    a->OpenSetup();
  }

  // Installs a synced ledger with these profiles (the first one the phone's
  // default) and transactions, merged with the store.
  void base(std::vector<std::string> profiles, std::vector<ledger::Tx> txs) {
    auto l = std::make_shared<ledger::Ledger>();
    // Each profile is a name, a default flag true only for index 0, and a zero.
    for (size_t i = 0; i < profiles.size(); i++) l->Profiles.push_back({profiles[i], i == 0, 0});
    l->Txs = std::move(txs);
    // Seq numbers run 1, 2, 3 in vector order.
    for (size_t i = 0; i < l->Txs.size(); i++) l->Txs[i].Seq = static_cast<int64_t>(i + 1);
    a->SetBase(l);
  }
  std::vector<draw::DrawOp> draw() {
    // Records the draw operations of the setup screen alone. Drawing also lays out the hit targets
    // that Tap and FindHit look up, which is why tap() draws first.
    return testing::Record(*a, [this](draw::Canvas& c) { a->renderSetup(c); });
  }
  // Draws, then taps the target with this label.
  bool tap(std::string_view label) {
    draw();
    return Tap(*a, label);
  }
  // Returns the text drawn on the status row, or "" if nothing is drawn there.
  std::string hint() {
    auto ops = draw();
    for (const auto& op : ops) {
      if (op.kind == draw::DrawOp::Kind::Text && op.y == draw::g().statusY) return op.text;
    }
    return "";
  }
  // Falls back to paper when no status text is drawn, so tests can tell red and blue apart from
  // nothing shown.
  draw::Color hintColour() {
    auto ops = draw();
    for (const auto& op : ops) {
      if (op.kind == draw::DrawOp::Kind::Text && op.y == draw::g().statusY) return op.color;
    }
    return draw::paper;
  }
  bool listed(std::string_view name) {
    auto names = a->setupNames();
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  const bool compact = std::string_view(GetParam()) == "move";
  // Sets the screen width and the side margin. For example, compact uses 954 wide with a 30
  // margin, so content spans 894.
  const int W = compact ? 954 : 1620, M = compact ? 30 : 60;
  Clock::time_point now;
  std::unique_ptr<App> a;
  std::vector<store::Store> saves;
  std::string saveError;
  bool exited = false;
};

// Registers each test twice, once per device.
INSTANTIATE_TEST_SUITE_P(Devices, SetupScreen, ::testing::Values("pp", "move"));

TEST_P(SetupScreen, LayoutOfHeaderTabsAndContent) {
  base({"Personal"}, {});
  auto ops = draw();

  const auto* title = FindText(ops, "SET UP");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->face, compact ? &a->f.head : &a->f.title);
  EXPECT_EQ(std::tie(title->x, title->y), std::tuple(M, compact ? 76 : 104));
  const auto* hint = FindText(ops, "No amounts needed — just names");
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->color, draw::blue);

  const hit& exit = *FindHit(*a, "EXIT");
  EXPECT_EQ(std::tie(exit.x0, exit.y0), compact ? std::tuple(744, 24) : std::tuple(1310, 44));
  // With nothing selected there is no REMOVE target.
  EXPECT_EQ(FindHit(*a, "REMOVE"), nullptr);

  // Three kind tabs, the last one reaching the right margin.
  const int tw = compact ? 298 : 500, rowY = compact ? 170 : 222, rowH = compact ? 76 : 96;
  const char* kinds[] = {"EXPENSES", "INCOME", "ACCOUNTS"};
  for (int i = 0; i < 3; i++) {
    const hit& h = *FindHit(*a, kinds[i]);
    // Each tab's right edge is checked against the next tab's start; the last one ends at W - M.
    // Compact example: 30–328, 328–626, 626–924, and 954 - 30 is 924.
    EXPECT_EQ(std::tie(h.x0, h.y0, h.x1, h.y1), std::tuple(M + i * tw, rowY, i == 2 ? W - M : M + (i + 1) * tw,
                                                           rowY + rowH))
        << kinds[i];
  }

  // The rule under the intro line, and the picker starting 24 below it.
  const int y8 = compact ? 315 : 396;
  bool rule = false;
  for (const auto& op : ops) {
    // Looks for a 4-high fill across the content width at y8. On compact that is a rule at x 30, y
    // 315, 894 wide.
    rule = rule || (op.kind == draw::DrawOp::Kind::Fill && op.x == M && op.y == y8 && op.w == W - 2 * M && op.h == 4);
  }
  EXPECT_TRUE(rule);
  const hit& add = *FindHit(*a, "+ NEW CATEGORY");
  // The add button's top sits 24 below the rule, which is 339 on compact.
  EXPECT_EQ(std::tie(add.x0, add.y0), std::tuple(M, y8 + 24));

  ASSERT_TRUE(Tap(*a, "EXIT"));
  EXPECT_TRUE(exited);
}

TEST_P(SetupScreen, IntroLinePerKindAndCompactDevice) {
  const std::string full[] = {
      "Your expense categories. Tap + NEW to add one, or tap a name to remove it.",
      "Your income categories. Tap + NEW to add one, or tap a name to remove it.",
      "Your accounts. Tap + NEW to add one, or tap a name to remove it.",
  };
  const char* kinds[] = {"EXPENSES", "INCOME", "ACCOUNTS"};
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(tap(kinds[i]));
    // su->kind is the tab index: 0 for EXPENSES, 1 for INCOME, 2 for ACCOUNTS.
    EXPECT_EQ(a->su->kind, i);
    auto ops = draw();
    // Compact shows one shorter line for all three kinds.
    const std::string want = compact ? "Tap + NEW to add, or a name to remove it." : full[i];
    const auto* intro = FindText(ops, want);
    ASSERT_TRUE(intro) << want;
    // The intro line's y is the tab row's bottom plus the small face's cap height plus 24. On
    // compact that is 246 + cap + 24.
    EXPECT_EQ(intro->y, (compact ? 170 + 76 : 222 + 96) + a->f.small.CapHeight() + 24);
    EXPECT_EQ(intro->face, &a->f.small);
  }
  // On the ACCOUNTS tab the add button is labelled for accounts.
  EXPECT_NE(FindHit(*a, "+ NEW ACCOUNT"), nullptr);
}

TEST_P(SetupScreen, TappingANameSelectsAndTappingItAgainDeselects) {
  base({"Personal"}, {});
  // Groceries, Fuel and Travel are listed even with no transactions or stored categories.
  ASSERT_TRUE(tap("Groceries"));
  EXPECT_EQ(a->su->sel, "Groceries");
  EXPECT_EQ(hint(), "Tap REMOVE to take \"Groceries\" off the list");
  const hit* remove = FindHit(*a, "REMOVE");
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(std::tie(remove->x0, remove->y0), compact ? std::tuple(544, 24) : std::tuple(1040, 44));

  ASSERT_TRUE(tap("Fuel"));
  EXPECT_EQ(a->su->sel, "Fuel");
  ASSERT_TRUE(tap("Fuel"));
  // Tapping the selected name again clears sel to "".
  EXPECT_EQ(a->su->sel, "");
  draw();
  EXPECT_EQ(FindHit(*a, "REMOVE"), nullptr);
}

TEST_P(SetupScreen, RemovingAndReaddingACategory) {
  a->Store.Entries = {entry("20250302T000000.000000001", "Personal", "Fuel")};
  base({"Personal"}, {tx("Personal", "Fuel")});

  ASSERT_TRUE(tap("Fuel"));
  ASSERT_TRUE(tap("REMOVE"));
  // REMOVE only asks for confirmation; nothing is changed or saved until SURE?.
  EXPECT_TRUE(a->su->confirm);
  EXPECT_TRUE(saves.empty());
  EXPECT_EQ(hint(), "Tap SURE? to remove \"Fuel\". Past entries keep it.");
  EXPECT_EQ(hintColour(), draw::red);
  ASSERT_TRUE(tap("SURE?"));

  EXPECT_FALSE(listed("Fuel"));
  // Removal hides the name instead of deleting it. Suggestions still offer Fuel exactly once, the
  // editor's category list drops it, and Hidden.Expense records it.
  const auto offered = a->suggestCategories(false, "");
  EXPECT_EQ(std::count(offered.begin(), offered.end(), "Fuel"), 1);
  const auto editorList = a->categoryNames(false);
  EXPECT_EQ(std::count(editorList.begin(), editorList.end(), "Fuel"), 0);
  EXPECT_EQ(a->Store.Hidden.Expense, std::vector<std::string>{"Fuel"});
  EXPECT_EQ(a->Store.Entries[0].Category, "Fuel");  // past entries keep it
  EXPECT_EQ(a->su->msg, "Removed \"Fuel\"");
  EXPECT_EQ(a->su->sel, "");
  EXPECT_FALSE(a->su->confirm);
  ASSERT_EQ(saves.size(), 1u);
  // The single save carries exactly the in-memory store.
  EXPECT_EQ(saves[0], a->Store);

  // Back through the keyboard: the hidden default is offered as a
  // suggestion again.
  ASSERT_TRUE(tap("+ NEW CATEGORY"));
  EXPECT_TRUE(a->su->adding);
  // The keyboard opens shifted, so the first letter typed comes out upper case (see "k" becoming
  // "K" below).
  EXPECT_TRUE(a->su->kb.shift);
  auto ops = draw();
  EXPECT_TRUE(FindText(ops, "NEW EXPENSE CATEGORY"));
  EXPECT_EQ(FindHit(*a, "REMOVE"), nullptr);
  // Tapping the suggestion adds it at once, unhides it, closes the keyboard and saves.
  ASSERT_TRUE(Tap(*a, "Fuel"));
  EXPECT_FALSE(a->su->adding);
  EXPECT_TRUE(listed("Fuel"));
  EXPECT_TRUE(a->Store.Hidden.Expense.empty());
  EXPECT_EQ(a->su->msg, "Added \"Fuel\"");
  EXPECT_EQ(saves.size(), 2u);
}

TEST_P(SetupScreen, AddingTypedNamesAndEmptyDone) {
  base({"Personal"}, {});
  ASSERT_TRUE(tap("INCOME"));
  ASSERT_TRUE(tap("+ NEW CATEGORY"));
  // Shift capitalises the t, and the SPACE typed before DONE does not survive into the stored name
  // "Tips".
  for (const char* key : {"t", "i", "p", "s", "SPACE", "DONE"}) ASSERT_TRUE(tap(key)) << key;
  EXPECT_EQ(a->Store.Categories.Income, std::vector<std::string>{"Tips"});
  EXPECT_EQ(a->su->msg, "Added \"Tips\"");
  EXPECT_TRUE(listed("Tips"));

  // DONE on nothing typed goes back to the list and reports nothing.
  ASSERT_TRUE(tap("+ NEW CATEGORY"));
  ASSERT_TRUE(tap("DONE"));
  EXPECT_FALSE(a->su->adding);
  EXPECT_EQ(a->su->msg, "");
  // Still one save: DONE on empty input stores nothing.
  EXPECT_EQ(saves.size(), 1u);

  // A name already there in another letter case adds nothing but is
  // reported as added.
  a->Store.Accounts = {"Cash"};
  ASSERT_TRUE(tap("ACCOUNTS"));
  ASSERT_TRUE(tap("+ NEW ACCOUNT"));
  auto ops = draw();
  EXPECT_TRUE(FindText(ops, "NEW ACCOUNT NAME"));
  // Calls setupAdd directly, skipping the keys.
  a->setupAdd("CASH");
  EXPECT_EQ(a->Store.Accounts, std::vector<std::string>{"Cash"});
  // For accounts the message echoes the typed spelling, while categories report the spelling
  // already known.
  EXPECT_EQ(a->su->msg, "Added \"CASH\"");
}

// A typed category matching one in use ignoring case joins it: one
// category, totalled once, in the spelling it already has.
TEST_P(SetupScreen, ACategoryTypedInAnotherCaseKeepsTheKnownSpelling) {
  ledger::Tx t;
  t.Date = MakeDay(2025, 3, 1);
  t.Category = "Coffee Shop";
  t.Amount = 4;
  t.Profile = "Personal";
  base({"Personal"}, {t});
  ASSERT_TRUE(tap("+ NEW CATEGORY"));
  // "coffee shop" joins the ledger's "Coffee Shop", and "FUEL" joins the listed default "Fuel".
  a->setupAdd("coffee shop");
  EXPECT_EQ(a->su->msg, "Added \"Coffee Shop\"");
  a->setupAdd("FUEL");
  EXPECT_EQ(a->su->msg, "Added \"Fuel\"");
  EXPECT_FALSE(listed("coffee shop"));
  EXPECT_FALSE(listed("FUEL"));
  EXPECT_TRUE(listed("Fuel"));
  // Only the known spellings reach the store's own expense list.
  for (const std::string& own : a->Store.Categories.Expense) EXPECT_TRUE(own == "Coffee Shop" || own == "Fuel") << own;
}

TEST_P(SetupScreen, KindTabWhileTypingDiscardsTheText) {
  base({"Personal"}, {});
  ASSERT_TRUE(tap("Fuel"));
  ASSERT_TRUE(tap("+ NEW CATEGORY"));
  ASSERT_TRUE(tap("k"));
  EXPECT_EQ(a->su->kb.text, "K");
  // Tapping even the current kind's tab leaves typing and drops the text. Kind stays 0 and nothing
  // is stored.
  ASSERT_TRUE(tap("EXPENSES"));
  EXPECT_FALSE(a->su->adding);
  EXPECT_EQ(a->su->kb.text, "");
  EXPECT_EQ(a->su->kind, 0);
  EXPECT_TRUE(a->Store.Categories.Expense.empty());
}

// Account removal: the refusals in their order, each leaving everything as
// it was but the message.
TEST_P(SetupScreen, AccountRefusalsInOrder) {
  struct Case {
    std::string what;
    std::vector<std::string> profiles;
    std::vector<ledger::Tx> txs;
    std::vector<std::string> storeAccounts;
    std::vector<store::Entry> entries;
    std::string sel;
    std::string msg;
  };
  // Checks run in order: in-use count, then phone profile, then last account. The count adds
  // synced transactions and tablet entries. For example, one Cash transaction plus one Cash entry
  // gives "has 2 entries".
  const Case cases[] = {
      {"synced and tablet transactions count",
       {"Personal"}, {tx("Cash", "Fuel")}, {"Cash"}, {entry("20250302T000000.000000001", "Cash", "Fuel")},
       "Cash", "\"Cash\" has 2 entries, so it stays."},
      {"in use comes before the phone check, trimmed in the message",
       {"Personal", " Savings "}, {tx(" Savings ", "Fuel")}, {}, {},
       " Savings ", "\"Savings\" has 1 entry, so it stays."},
      {"in use comes before the last-account check",
       {}, {}, {"Cash"}, {entry("20250302T000000.000000001", "Cash", "Fuel")},
       "Cash", "\"Cash\" has 1 entry, so it stays."},
      {"from the phone, unused",
       {"Personal", "Savings"}, {}, {}, {},
       "Savings", "This account comes from the phone sync and can't be removed here."},
      {"the last account, even from the tablet",
       {}, {}, {"Cash"}, {},
       "Cash", "Keep at least one account."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case clears the store, drops the ledger, rebuilds it and reopens setup, so no state
    // from the case before carries over.
    a->Store = {};
    a->Store.Accounts = c.storeAccounts;
    a->Store.Entries = c.entries;
    a->L.reset();
    base(c.profiles, c.txs);
    a->OpenSetup();
    ASSERT_TRUE(tap("ACCOUNTS"));
    ASSERT_TRUE(tap(c.sel));
    // Snapshot for checking that a refusal leaves the store untouched.
    const store::Store before = a->Store;
    ASSERT_TRUE(tap("REMOVE"));
    EXPECT_EQ(a->su->msg, c.msg);
    EXPECT_TRUE(a->su->failed);
    // A refusal keeps the selection and never reaches the confirm step.
    EXPECT_EQ(a->su->sel, c.sel);
    EXPECT_FALSE(a->su->confirm);
    EXPECT_EQ(hint(), c.msg);
    EXPECT_EQ(hintColour(), draw::red);
    EXPECT_EQ(a->Store, before);
    // No refusal saves, so saves stays empty across every case.
    EXPECT_TRUE(saves.empty());
  }
}

TEST_P(SetupScreen, RemovingTheFilteredAccountClearsTheFilter) {
  a->Store.Accounts = {"Cash"};
  base({"Personal"}, {tx("Personal", "Fuel")});
  // Makes Cash the active account filter.
  a->Profile = "Cash";
  ASSERT_TRUE(tap("ACCOUNTS"));
  ASSERT_TRUE(tap("Cash"));
  ASSERT_TRUE(tap("REMOVE"));
  EXPECT_TRUE(a->su->confirm);
  EXPECT_EQ(hint(), "Tap SURE? to remove \"Cash\". Past entries keep it.");
  // Before SURE? the account is still stored.
  EXPECT_EQ(a->Store.Accounts, std::vector<std::string>{"Cash"});
  ASSERT_TRUE(tap("SURE?"));

  // Cash goes through: no transaction uses it, it is not a phone profile, and the phone's Personal
  // remains, so it is not the last account. The filter that named it is cleared.
  EXPECT_TRUE(a->Store.Accounts.empty());
  EXPECT_EQ(a->Profile, "");
  EXPECT_FALSE(listed("Cash"));
  EXPECT_EQ(a->su->msg, "Removed \"Cash\"");
  EXPECT_FALSE(a->su->failed);
  EXPECT_EQ(a->su->sel, "");
  EXPECT_FALSE(a->su->confirm);
  EXPECT_EQ(saves.size(), 1u);
}

TEST_P(SetupScreen, FailedSaveKeepsTheChangeAndResetsTheSelection) {
  base({"Personal"}, {});
  // Makes every save in this test fail.
  saveError = "disk full";
  ASSERT_TRUE(tap("Travel"));
  ASSERT_TRUE(tap("REMOVE"));
  ASSERT_TRUE(tap("SURE?"));
  // A failed save is reported on the app's status line, not in su->msg. The removal itself stays
  // in memory.
  EXPECT_EQ(a->Status, "Could not save: disk full");
  EXPECT_TRUE(a->Failed);
  EXPECT_FALSE(listed("Travel"));  // in memory, written by the next save
  EXPECT_EQ(a->su->msg, "");
  EXPECT_EQ(a->su->sel, "");
  EXPECT_FALSE(a->su->confirm);
}

TEST_P(SetupScreen, RenderDrawsTheTabBarAndKeepsTheViewAcrossTabs) {
  base({"Personal"}, {});
  // Render draws the whole screen, including the tab bar, and refreshes the hit targets that each
  // following Tap needs.
  a->Render();
  ASSERT_TRUE(Tap(*a, "INCOME"));
  a->Render();
  ASSERT_TRUE(Tap(*a, "Salary"));
  a->Render();
  EXPECT_EQ(a->ScreenKey(), 103);
  ASSERT_TRUE(Tap(*a, "OVERVIEW"));
  // OVERVIEW switches the app tab to 0.
  EXPECT_EQ(a->Tab, 0);
  a->Render();
  ASSERT_TRUE(Tap(*a, "SET UP"));
  // Coming back through the SET UP tab keeps the kind and selection.
  EXPECT_EQ(a->su->kind, 1);
  EXPECT_EQ(a->su->sel, "Salary");
  // OpenSetup resets both: kind 0 and no selection.
  a->OpenSetup();
  EXPECT_EQ(a->su->kind, 0);
  EXPECT_EQ(a->su->sel, "");
}

}  // namespace
}  // namespace quorlin::app
