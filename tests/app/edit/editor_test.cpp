/*
 * Tests the entry editor by rendering an App on the "pp" device with a fixed clock and tapping its
 * labelled targets, or by setting editor fields directly. Each test then checks the editor state,
 * the store, the status line and the drawn text. SetUp hooks OnSave so that every save is counted
 * and its store copied, and a non-empty saveError makes that hook return a failure. The helpers
 * build entries and ledgers, and tap renders before each tap so the targets match the state left
 * by the previous step.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/app_fixture.h"

namespace quorlin::app {
namespace {

using std::chrono::nanoseconds;
using testing::FindHit;
using testing::FindText;
using testing::NewApp;
using testing::Record;

// Saturday 15 March 2025, 12:00:00.123456789 UTC.
const Clock::time_point kNow =
    testing::At(absl::CivilSecond(2025, 3, 15, 12, 0, 0)) + nanoseconds(123456789);

// Records the draw ops of one render, for checks that look for drawn text, fills or faces.
std::vector<draw::DrawOp> frame(App& a) {
  return Record(a, [&](draw::Canvas& c) { a.RenderInto(c); });
}

// Renders and taps the target labelled `label`, as a user would.
void tap(App& a, std::string_view label) {
  a.Render();
  // An ASSERT inside a void helper only returns from the helper, so the calling test goes on after
  // a missing target, though the failure is still recorded.
  ASSERT_TRUE(testing::Tap(a, label)) << "no target " << label;
}

// Taps in order and renders before each tap, so a key that changes the layout (such as a picker
// pick) is seen by the next one.
void tapAll(App& a, const std::vector<std::string_view>& labels) {
  for (std::string_view l : labels) tap(a, l);
}

// Account is fixed to "Personal", the same name as the placeholder's default account set in SetUp,
// so entries match it unless a test changes it.
store::Entry entry(std::string id, double amount, std::string category, std::string date = "2025-03-10") {
  store::Entry e;
  e.ID = std::move(id);
  e.Amount = amount;
  e.Category = std::move(category);
  e.Date = std::move(date);
  e.Account = "Personal";
  return e;
}

// Builds a ledger holding only the given profiles, so defaultAccount can be checked without any
// entries.
std::shared_ptr<ledger::Ledger> profiles(std::vector<ledger::Profile> ps) {
  auto l = std::make_shared<ledger::Ledger>();
  l->Profiles = std::move(ps);
  return l;
}

struct EditorTest : ::testing::Test {
  void SetUp() override {
    a = NewApp("pp", &now);
    a->SetBase(nullptr);  // the placeholder: one default account "Personal"
    // The store is copied and counted before the error check, so even a failed save shows what was
    // handed to the writer.
    a->OnSave = [this](const store::Store& s) -> quorlin::Status {
      ++saves;
      saved = s;
      if (!saveError.empty()) return Fail(saveError);
      return {};
    };
  }
  // The clock the app reads; it stays at kNow, which fixes new IDs and today's date.
  Clock::time_point now = kNow;
  std::unique_ptr<App> a;
  int saves = 0;
  store::Store saved;
  std::string saveError;
};

// Cases show the pad rules: a leading "." becomes "0.", leading zeros drop ("0","7" gives "7"), a
// second "." and a third decimal are ignored, eleven digits stop at ten, and DEL on an empty
// amount does nothing.
TEST_F(EditorTest, NumberPadKeySequences) {
  struct Case {
    std::vector<std::string_view> keys;
    std::string amount;
  } cases[] = {
      {{"."}, "0."},
      {{"0", "0"}, "0"},
      {{"0", "7"}, "7"},
      {{"0", "."}, "0."},
      {{"1", "2", ".", "3", "4"}, "12.34"},
      {{"1", "2", ".", "3", "4", "5", "."}, "12.34"},
      {{"1", ".", ".", "5"}, "1.5"},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "1", "."}, "1234567890"},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "DEL"}, "123456789"},
      {{"DEL"}, ""},
      {{"5", ".", "DEL", "DEL", "0", "0", "3"}, "3"},
  };
  for (const Case& c : cases) {
    // StartAdd resets the amount to empty, so each case starts clean.
    a->StartAdd();
    tapAll(*a, c.keys);
    EXPECT_EQ(a->ed->amount, c.amount) << ::testing::PrintToString(c.keys);
  }
}

// "", "0." and "0.00" all count as no amount and move focus to field 0; a category of spaces
// counts as none and moves focus to field 1. Field 3 is set first so the move is visible.
TEST_F(EditorTest, ValidationKeepsTheEditorOpenAndAnyPadKeyClearsTheMessage) {
  struct Case {
    std::string amount;
    std::string category;
    std::string err;
    int field;
  } cases[] = {
      {"", "Fuel", "Enter an amount", 0},
      {"0.", "Fuel", "Enter an amount", 0},
      {"0.00", "Fuel", "Enter an amount", 0},
      {"5", "  ", "Choose a category", 1},
  };
  for (const Case& c : cases) {
    a->StartAdd();
    a->ed->amount = c.amount;
    a->ed->e.Category = c.category;
    a->ed->field = 3;
    tap(*a, "SAVE");
    ASSERT_TRUE(a->ed) << c.amount;
    EXPECT_EQ(a->ed->err, c.err);
    EXPECT_EQ(a->ed->field, c.field);
    // The message must be drawn as well as stored.
    EXPECT_NE(FindText(frame(*a), c.err), nullptr);
    EXPECT_TRUE(a->Store.Entries.empty());
    EXPECT_EQ(saves, 0);
  }
  // Focus returns to the amount so the pad, and its DEL key, is shown; any pad key clears the
  // message.
  a->ed->field = 0;
  tap(*a, "DEL");
  EXPECT_EQ(a->ed->err, "");
}

// The ID is the clock reading as date, "T", time and nanoseconds: kNow gives
// "20250315T120000.123456789". The note is trimmed, the date is today and the account is the
// default.
TEST_F(EditorTest, NewEntryGetsATimeIdAndGoesToTheEnd) {
  a->Store.Entries = {entry("20250101T000000.000000001", 1, "Fuel")};
  a->StartAdd();
  tapAll(*a, {"5", "."});
  a->ed->e.Category = "Groceries";
  a->ed->e.Note = "  milk ";
  tap(*a, "SAVE");

  EXPECT_FALSE(a->ed);
  ASSERT_EQ(a->Store.Entries.size(), 2u);
  const store::Entry& e = a->Store.Entries[1];
  EXPECT_EQ(e.ID, "20250315T120000.123456789");
  EXPECT_EQ(e.Amount, 5);
  EXPECT_EQ(e.Date, "2025-03-15");
  EXPECT_EQ(e.Note, "milk");
  EXPECT_EQ(e.Account, "Personal");
  EXPECT_FALSE(e.Income);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(saved, a->Store);
  // The status counts entries in the store, plural for two.
  EXPECT_EQ(a->Status, "Saved on this tablet \u00b7 2 entries");
  // The ledger is rebuilt after the save, so the new entry shows at once.
  ASSERT_EQ(a->L->Txs.size(), 2u);  // the ledger shown was merged again

  // The same clock reading again must not overwrite the entry just saved.
  a->StartAdd();
  a->ed->amount = "7";
  a->ed->e.Category = "Fuel";
  tap(*a, "SAVE");
  ASSERT_EQ(a->Store.Entries.size(), 3u);
  EXPECT_EQ(a->Store.Entries[1].Amount, 5);
  // With the clock unchanged, the next ID is one nanosecond later (.123456790), so the two IDs
  // stay distinct.
  EXPECT_EQ(a->Store.Entries[2].ID, "20250315T120000.123456790");
}

// A stored entry opens on the category field with shift off; AMOUNT moves focus back to the pad,
// and four DELs clear "12.5" before "40" is typed.
TEST_F(EditorTest, EditingKeepsIdAndPosition) {
  a->Store.Entries = {entry("A", 1, "Fuel"), entry("B", 12.5, "Rent"), entry("C", 3, "Gifts")};
  a->StartEdit("B");
  ASSERT_TRUE(a->ed);
  EXPECT_FALSE(a->ed->isNew);
  EXPECT_EQ(a->ed->field, 1);
  EXPECT_EQ(a->ed->amount, "12.5");
  EXPECT_FALSE(a->ed->kb.shift);
  tap(*a, "AMOUNT");
  tapAll(*a, {"DEL", "DEL", "DEL", "DEL", "4", "0"});
  tap(*a, "SAVE");
  ASSERT_EQ(a->Store.Entries.size(), 3u);
  EXPECT_EQ(a->Store.Entries[1].ID, "B");
  EXPECT_EQ(a->Store.Entries[1].Amount, 40);
  EXPECT_EQ(a->Store.Entries[1].Category, "Rent");
}

// Entries may share an ID in a hand-edited or merged file: the row tapped is
// the entry edited or deleted, and every other entry stays as it is.
TEST_F(EditorTest, EntriesSharingAnIdAreEachReachedFromTheirOwnRow) {
  // Two entries share "X" with amounts 1 and 2; "B" sits between them to check that order is kept.
  const std::vector<store::Entry> file = {entry("X", 1, "Fuel"), entry("B", 5, "Gifts"), entry("X", 2, "Rent")};
  // The Seq of the merged row showing the entry with this amount.
  auto rowOf = [&](double amount) {
    for (const ledger::Tx& t : a->L->Txs) {
      // Amounts are distinct in this file, so the amount picks out one row.
      if (t.Amount == amount) return t.Seq;
    }
    // No row has this amount.
    return int64_t{0};
  };
  struct Case {
    const char* name;
    double tapped;
    std::vector<std::string_view> taps;
    std::vector<double> after;  // the amounts left in the file, in order
  } cases[] = {
      {"edit the second", 2, {"AMOUNT", "DEL", "7", "SAVE"}, {1, 5, 7}},
      {"edit the first", 1, {"AMOUNT", "DEL", "7", "SAVE"}, {7, 5, 2}},
      {"delete the second", 2, {"DELETE", "DELETE"}, {1, 5}},
      {"delete the first", 1, {"DELETE", "DELETE"}, {5, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case edited or deleted an entry, so the file is restored.
    a->Store.Entries = file;
    a->SetBase(nullptr);  // merges the entries into the ledger shown
    // The Seq of the tapped row chooses between entries that share the ID.
    a->StartEdit("X", rowOf(c.tapped));
    ASSERT_TRUE(a->ed);
    EXPECT_EQ(a->ed->e.Amount, c.tapped);
    tapAll(*a, c.taps);
    EXPECT_FALSE(a->ed);
    std::vector<double> amounts;
    for (const store::Entry& e : a->Store.Entries) amounts.push_back(e.Amount);
    EXPECT_EQ(amounts, c.after);
  }
}

// Amounts are written without an exponent: 1e-7 gives "0.0000001" and 1e22 gives all its digits.
TEST_F(EditorTest, StartEditWritesTheAmountPlainAndReadsTheDate) {
  struct Case {
    double amount;
    const char* text;
  } cases[] = {{100, "100"},     {12.5, "12.5"},   {0.1, "0.1"},
               {1e-7, "0.0000001"}, {1e22, "10000000000000000000000"}, {9999999999.99, "9999999999.99"}};
  for (const Case& c : cases) {
    a->Store.Entries = {entry("X", c.amount, "Fuel")};
    a->StartEdit("X");
    EXPECT_EQ(a->ed->amount, c.text);
  }

  // The leap day "2024-02-29" is read, while the unpadded "2024-2-29" falls back to today.
  a->Store.Entries = {entry("X", 1, "Fuel", "2024-02-29"), entry("Y", 1, "Fuel", "2024-2-29")};
  a->StartEdit("X");
  EXPECT_EQ(a->ed->date, MakeDay(2024, 2, 29));
  a->StartEdit("Y");
  EXPECT_EQ(a->ed->date, a->Today());

  // Reset first, so the check below shows that an unmatched ID leaves no editor open.
  a->ed.reset();
  a->StartEdit("x");  // IDs compare exactly
  EXPECT_FALSE(a->ed);
}

// With the view on March 2025, an earlier period gives its last day (Feb 28, 2025 or Dec 31,
// 2024), while the current or a later period gives today, Mar 15.
TEST_F(EditorTest, NewEntryDateFollowsThePeriodShown) {
  struct Case {
    const char* name;
    bool yearly;
    int shift;
    Day want;
  } cases[] = {
      {"current month", false, 0, MakeDay(2025, 3, 15)},
      {"earlier month", false, -1, MakeDay(2025, 2, 28)},
      {"later month", false, 2, MakeDay(2025, 3, 15)},
      {"current year", true, 0, MakeDay(2025, 3, 15)},
      {"earlier year", true, -1, MakeDay(2024, 12, 31)},
      {"later year", true, 1, MakeDay(2025, 3, 15)},
  };
  for (const Case& c : cases) {
    // shift moves the anchor, so it is reset for each case.
    a->Anchor = MakeDay(2025, 3, 1);
    a->Yearly = c.yearly;
    a->shift(c.shift);
    a->StartAdd();
    EXPECT_EQ(a->ed->date, c.want) << c.name;
    EXPECT_TRUE(a->ed->kb.shift);
    EXPECT_EQ(a->ed->field, 0);
    EXPECT_EQ(a->ed->amount, "");
  }
}

// The default is the first profile whose second field is true ("Bank"), else the first profile
// ("Cash"), else "Personal" when there are none.
TEST_F(EditorTest, DefaultAccountAndTheFilter) {
  struct Case {
    std::vector<ledger::Profile> profiles;
    std::string want;
  } cases[] = {
      {{{"Cash", false, 0}, {"Bank", true, 0}, {"Card", true, 0}}, "Bank"},
      {{{"Cash", false, 0}, {"Bank", false, 0}}, "Cash"},
      {{}, "Personal"},
  };
  for (const Case& c : cases) {
    a->L = profiles(c.profiles);
    EXPECT_EQ(a->defaultAccount(), c.want);
  }
  a->L = profiles({{"Cash", false, 0}, {"Bank", true, 0}});
  // With no filter the default is used; with a filter the new entry takes the filtered account.
  a->Profile = "";
  a->StartAdd();
  EXPECT_EQ(a->ed->e.Account, "Bank");
  a->Profile = "Cash";
  a->StartAdd();
  EXPECT_EQ(a->ed->e.Account, "Cash");
}

// Switching to income keeps a category only when the income list has that exact name: "Gifts"
// stays, "gifts" and "Groceries" are cleared, and the picker page returns to 0.
TEST_F(EditorTest, KindSwitchClearsOnlyCategoriesTheNewKindLacks) {
  struct Case {
    const char* category;
    const char* after;
  } cases[] = {{"Groceries", ""}, {"Gifts", "Gifts"}, {"gifts", ""}, {"", ""}};
  for (const Case& c : cases) {
    a->StartAdd();
    a->ed->e.Category = c.category;
    a->ed->page = 2;
    tap(*a, "INCOME");
    EXPECT_TRUE(a->ed->e.Income);
    EXPECT_EQ(a->ed->e.Category, c.after) << c.category;
    EXPECT_EQ(a->ed->page, 0);
  }
  // Tapping the kind already chosen changes nothing, not even the page.
  a->ed->e.Category = "Bonus";
  a->ed->page = 1;
  tap(*a, "INCOME");
  EXPECT_EQ(a->ed->e.Category, "Bonus");
  EXPECT_EQ(a->ed->page, 1);
}

// The entry is dated 2023-03-03 while the view is on June 2021. The anchor moves to the first day
// of its year or month and the page to 0. A filter set to another account follows the entry's
// account to "Savings".
TEST_F(EditorTest, SaveMovesTheViewToTheEntryAndFollowsTheFilter) {
  struct Case {
    bool yearly;
    std::string profile;
    Day anchor;
    std::string profileAfter;
  } cases[] = {
      {true, "", MakeDay(2023, 1, 1), ""},
      {false, "", MakeDay(2023, 3, 1), ""},
      {false, "Personal", MakeDay(2023, 3, 1), "Savings"},
  };
  for (const Case& c : cases) {
    a->Yearly = c.yearly;
    a->Anchor = MakeDay(2021, 6, 1);
    a->Profile = c.profile;
    a->Page = 4;
    a->StartAdd();
    a->ed->date = MakeDay(2023, 3, 3);
    a->ed->amount = "9";
    a->ed->e.Category = "Fuel";
    a->ed->e.Account = "Savings";
    tap(*a, "SAVE");
    EXPECT_EQ(a->Anchor, c.anchor);
    EXPECT_EQ(a->Profile, c.profileAfter);
    EXPECT_EQ(a->Page, 0);
  }
}

TEST_F(EditorTest, DeleteTakesTwoTaps) {
  a->Store.Entries = {entry("A", 1, "Fuel"), entry("B", 2, "Rent")};
  a->StartEdit("A");
  auto ops = frame(*a);
  EXPECT_NE(FindText(ops, "DELETE"), nullptr);
  EXPECT_NE(FindText(ops, "Stored on this tablet only"), nullptr);

  // The first DELETE only arms the confirm state: nothing is removed or saved yet.
  tap(*a, "DELETE");
  ASSERT_TRUE(a->ed);
  EXPECT_TRUE(a->ed->confirm);
  ops = frame(*a);
  EXPECT_NE(FindText(ops, "SURE?"), nullptr);
  const draw::DrawOp* hint = FindText(ops, "Tap SURE? to delete this entry for good");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->color, draw::red);
  EXPECT_NE(FindHit(*a, "DELETE"), nullptr);  // the target keeps its label
  EXPECT_EQ(a->Store.Entries.size(), 2u);
  EXPECT_EQ(saves, 0);

  // CANCEL closes the editor without deleting.
  tap(*a, "CANCEL");
  EXPECT_FALSE(a->ed);
  EXPECT_EQ(a->Store.Entries.size(), 2u);

  a->StartEdit("A");
  // Reopening starts unarmed, so two taps are needed again.
  EXPECT_FALSE(a->ed->confirm);
  tapAll(*a, {"DELETE", "DELETE"});
  EXPECT_FALSE(a->ed);
  ASSERT_EQ(a->Store.Entries.size(), 1u);
  EXPECT_EQ(a->Store.Entries[0].ID, "B");
  EXPECT_EQ(saves, 1);

  a->StartAdd();
  frame(*a);
  EXPECT_EQ(FindHit(*a, "DELETE"), nullptr);  // a new entry has nothing to delete
}

// persist keeps a sync message; without sync it writes the local count, in the singular for one
// entry.
TEST_F(EditorTest, PersistStatusLine) {
  // Synced: the sync message stays unless saving fails.
  a->Synced = true;
  a->Status = "Synced Mar 5, 2:07 PM";
  EXPECT_TRUE(a->persist());
  EXPECT_EQ(a->Status, "Synced Mar 5, 2:07 PM");

  // Not synced: the local count, singular for one entry.
  a->Synced = false;
  a->Store.Entries = {entry("A", 1, "Fuel")};
  EXPECT_TRUE(a->persist());
  EXPECT_EQ(a->Status, "Saved on this tablet \u00b7 1 entry");
  EXPECT_FALSE(a->Failed);

  // A failed save is reported; the editor still closes and the change stays.
  saveError = "open entries.json.new: No space left on device";
  a->StartAdd();
  a->ed->amount = "3";
  a->ed->e.Category = "Fuel";
  tap(*a, "SAVE");
  EXPECT_FALSE(a->ed);
  EXPECT_EQ(a->Status, "Could not save: open entries.json.new: No space left on device");
  EXPECT_TRUE(a->Failed);
  EXPECT_EQ(a->Store.Entries.size(), 2u);
  EXPECT_EQ(a->L->Txs.size(), 2u);

  // The next good save shows the local count again, no longer as a failure;
  // with a link the failure stays until the next sync.
  saveError.clear();
  EXPECT_TRUE(a->persist());
  EXPECT_EQ(a->Status, "Saved on this tablet \u00b7 2 entries");
  EXPECT_FALSE(a->Failed);
  a->Synced = true;
  a->Failed = true;
  EXPECT_TRUE(a->persist());
  EXPECT_TRUE(a->Failed);
}

// Fields seen here: 0 amount, 1 category picker, 2 account picker, 3 note, 4 new category, 5 new
// account.
TEST_F(EditorTest, FieldTransitions) {
  a->StartAdd();
  a->ed->err = "Choose a category";

  // Category picker: a picked name moves on to the note.
  tap(*a, "CATEGORY");
  EXPECT_EQ(a->ed->field, 1);
  tap(*a, "Fuel");
  EXPECT_EQ(a->ed->e.Category, "Fuel");
  EXPECT_EQ(a->ed->err, "");
  EXPECT_EQ(a->ed->field, 3);
  EXPECT_TRUE(a->ed->kb.shift);

  // Typing the note shows at once; DONE trims it and returns to the amount.
  tapAll(*a, {"h", "i", "SPACE"});
  EXPECT_EQ(a->ed->e.Note, "Hi ");
  EXPECT_NE(FindText(frame(*a), "Hi _"), nullptr);
  tap(*a, "DONE");
  EXPECT_EQ(a->ed->e.Note, "Hi");
  EXPECT_EQ(a->ed->field, 0);
  // Reopening the note loads the trimmed text with shift off.
  tap(*a, "NOTE");
  EXPECT_EQ(a->ed->kb.text, "Hi");
  EXPECT_FALSE(a->ed->kb.shift);

  // A new category: an empty name goes back to the picker, a name is stored.
  tapAll(*a, {"CATEGORY", "+ NEW CATEGORY"});
  EXPECT_EQ(a->ed->field, 4);
  EXPECT_EQ(a->ed->kb.text, "");
  EXPECT_TRUE(a->ed->kb.shift);
  tap(*a, "DONE");
  EXPECT_EQ(a->ed->field, 1);
  tapAll(*a, {"+ NEW CATEGORY", "p", "e", "t", "s"});
  EXPECT_EQ(a->ed->kb.text, "Pets");
  // Picking the typed name as a suggestion adds it to the expense list, saves once and goes back
  // to the note with its text "Hi".
  tap(*a, "Pets");  // offered as a suggestion
  EXPECT_EQ(a->ed->e.Category, "Pets");
  EXPECT_EQ(a->Store.Categories.Expense, std::vector<std::string>{"Pets"});
  EXPECT_EQ(a->ed->field, 3);
  EXPECT_EQ(a->ed->kb.text, "Hi");
  EXPECT_EQ(saves, 1);

  // Account picker: a pick goes on to the category; a new account is stored.
  tap(*a, "ACCOUNT");
  EXPECT_EQ(a->ed->field, 2);
  tap(*a, "Personal");
  EXPECT_EQ(a->ed->field, 1);
  // A new account stores the name, selects it, saves and moves on to the category.
  tapAll(*a, {"ACCOUNT", "+ NEW ACCOUNT"});
  EXPECT_EQ(a->ed->field, 5);
  EXPECT_NE(FindText(frame(*a), "NO SUGGESTIONS \u2014 TYPE A NAME AND TAP DONE"), nullptr);
  tap(*a, "DONE");
  EXPECT_EQ(a->ed->field, 2);
  tapAll(*a, {"+ NEW ACCOUNT", "c", "a", "s", "h", "DONE"});
  EXPECT_EQ(a->Store.Accounts, std::vector<std::string>{"Cash"});
  EXPECT_EQ(a->ed->e.Account, "Cash");
  EXPECT_EQ(a->ed->field, 1);
  EXPECT_EQ(saves, 2);

  // Cancelling drops the entry but keeps what was created on the way.
  tap(*a, "CANCEL");
  EXPECT_FALSE(a->ed);
  EXPECT_TRUE(a->Store.Entries.empty());
  EXPECT_EQ(a->Store.Accounts, std::vector<std::string>{"Cash"});
}

// Labels read "Today", then "Yesterday", then weekday and year; ">" may step past today, so three
// taps take Mar 13 to Mar 16.
TEST_F(EditorTest, DateRowSteppingAndBackToToday) {
  a->StartAdd();
  EXPECT_NE(FindText(frame(*a), "Today, Mar 15"), nullptr);
  tap(*a, "<");
  EXPECT_NE(FindText(frame(*a), "Yesterday, Mar 14"), nullptr);
  tap(*a, "<");
  EXPECT_NE(FindText(frame(*a), "Thu, Mar 13, 2025"), nullptr);
  for (int i = 0; i < 3; ++i) tap(*a, ">");
  EXPECT_EQ(a->ed->date, MakeDay(2025, 3, 16));
  EXPECT_NE(FindText(frame(*a), "Sun, Mar 16, 2025"), nullptr);

  // The date box itself (the target with no label) goes back to today.
  frame(*a);
  // The last target with an empty label is taken as the date box.
  const hit* box = nullptr;
  for (const hit& h : a->hits) {
    if (h.label.empty()) box = &h;
  }
  ASSERT_NE(box, nullptr);
  // Touches one pixel inside its top-left corner.
  ASSERT_TRUE(a->Touch(box->x0 + 1, box->y0 + 1));
  EXPECT_EQ(a->ed->date, MakeDay(2025, 3, 15));
}

// The worked positions of both layouts.
TEST(EditorLayout, RowsButtonsAndPanelOnBothDevices) {
  struct Case {
    const char* device;
    // Vertical positions of each row; pp rows are 112 apart (350, 462, 574…), move rows 86 apart
    // (266, 352, 438…).
    int toggles, amount, date, category, account, note, rule, panel, bottom;
    int save, cancel, del, kw;
  } cases[] = {
      {"pp", 222, 350, 462, 574, 686, 798, 926, 958, 2100, 1310, 1040, 770, 486},
      {"move", 170, 266, 352, 438, 524, 610, 706, 726, 1666, 744, 544, 344, 290},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    Clock::time_point now = kNow;
    auto a = NewApp(c.device, &now);
    a->Store.Entries = {entry("A", 1, "Fuel")};
    a->SetBase(nullptr);
    a->StartEdit("A");
    a->ed->field = 0;
    auto ops = frame(*a);
    // Device() is read after NewApp, so it gives the margin and width of the device under test.
    const int M = Device().Margin, W = Device().ScreenW;

    EXPECT_EQ(FindHit(*a, "EXPENSE")->y0, c.toggles);
    EXPECT_EQ(FindHit(*a, "INCOME")->x1, W - M);
    EXPECT_EQ(FindHit(*a, "AMOUNT")->y0, c.amount);
    EXPECT_EQ(FindHit(*a, "<")->y0, c.date);
    EXPECT_EQ(FindHit(*a, "CATEGORY")->y0, c.category);
    EXPECT_EQ(FindHit(*a, "ACCOUNT")->y0, c.account);
    EXPECT_EQ(FindHit(*a, "NOTE")->y0, c.note);
    EXPECT_EQ(FindHit(*a, "NOTE")->x0, M);
    EXPECT_EQ(FindHit(*a, "SAVE")->x0, c.save);
    EXPECT_EQ(FindHit(*a, "CANCEL")->x0, c.cancel);
    EXPECT_EQ(FindHit(*a, "DELETE")->x0, c.del);

    bool rule = false;
    for (const draw::DrawOp& op : ops) {
      // The rule is a fill 4 high at c.rule that spans the screen between the margins.
      rule |= op.kind == draw::DrawOp::Kind::Fill && op.x == M && op.y == c.rule && op.w == W - 2 * M && op.h == 4;
    }
    EXPECT_TRUE(rule);

    const hit& one = *FindHit(*a, "1");
    EXPECT_EQ(one.x0, M);
    EXPECT_EQ(one.y0, c.panel);
    EXPECT_EQ(one.x1 - one.x0, c.kw);
    EXPECT_EQ(one.y1 - one.y0, 170);
    // DEL is the third key, after two gaps of 20 or 12: with kw 486 and a gap of 20 it ends at M +
    // 1458 + 40 = M + 1498.
    EXPECT_EQ(FindHit(*a, "DEL")->x1, M + 3 * c.kw + 2 * (Device().Compact ? 12 : 20));

    // The keyboard and the picker take the same panel.
    a->ed->field = 1;
    frame(*a);
    // The picker's first target sits where the pad's first row does.
    EXPECT_EQ(FindHit(*a, "+ NEW CATEGORY")->y0, c.panel);
    a->ed->field = 3;
    frame(*a);
    EXPECT_EQ(FindHit(*a, "DONE")->y1, c.bottom);

    // A stored entry's title drops to the smaller face on the compact device.
    const draw::DrawOp* title = FindText(ops, "EDIT ENTRY");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->face, Device().Compact ? &a->f.head : &a->f.title);
  }
}

}  // namespace
}  // namespace quorlin::app
