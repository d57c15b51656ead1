/*
 * Checks the category list offered for one kind of entry: names used in the ledger come first,
 * most used first, then the store's own names, then the built-in list. Hidden names are removed,
 * and duplicates are dropped by comparing trimmed, case-folded, canonically composed text. Helpers
 * build ledgers with a chosen use count per category, and build expected lists by splicing the
 * built-in defaults. containsFold and KnownSpelling are checked against the same matching rules.
 */
#include "store/categories.h"

#include <gtest/gtest.h>

namespace quorlin::store {
namespace {

using Names = std::vector<std::string>;

// Builds a ledger with that many one-unit transactions per category, all on one day and one
// profile, so only the use counts differ. Seq runs on across all pairs: {{"a",2},{"b",1}} gives 1,
// 2, 3.
ledger::Ledger ledgerOf(std::vector<std::pair<std::string, int>> uses, bool income = false) {
  ledger::Ledger l;
  int64_t seq = 0;
  for (const auto& [category, times] : uses) {
    for (int i = 0; i < times; ++i) {
      // Every transaction gets the same income flag, so an income ledger can show that an expense
      // list ignores it.
      l.Txs.push_back({.Income = income, .Date = MakeDay(2024, 1, 1), .Category = category, .Amount = 1,
                       .Profile = "P", .Seq = ++seq});
    }
  }
  return l;
}

// Copies the built-in list of the asked kind into a vector, so expected results can be spliced
// with plus and without.
Names defaults(bool income) {
  Names out;
  if (income) {
    out.assign(defaultIncome.begin(), defaultIncome.end());
  } else {
    out.assign(defaultExpense.begin(), defaultExpense.end());
  }
  return out;
}

// Expected lists are written as the leading used or own names followed by the built-ins that
// remain.
Names plus(Names head, const Names& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Removal is exact and case-sensitive, for example without(defaults(false), {"Fuel"}) leaves
// thirteen of the fourteen names.
Names without(Names list, const Names& gone) {
  std::erase_if(list, [&](const std::string& s) { return std::find(gone.begin(), gone.end(), s) != gone.end(); });
  return list;
}

// Pins the built-in order, because every other expectation is built from these two lists.
TEST(Categories, BuiltInLists) {
  EXPECT_EQ(defaults(false),
            (Names{"Groceries", "Restaurants", "Fuel", "Transport", "Housing", "Utilities", "Phone & Internet",
                   "Insurance", "Health", "Shopping", "Entertainment", "Gifts", "Travel", "General"}));
  EXPECT_EQ(defaults(true), (Names{"Salary", "Business", "Sales", "Gifts", "Refunds", "Other income"}));
}

TEST(Categories, UsedThenOwnThenBuiltInLessHidden) {
  Store own;
  // PETS repeats Pets in another case and is expected to be dropped, while fuel displaces the
  // built-in Fuel and keeps its own spelling.
  own.Categories.Expense = {"Pets", "fuel", "PETS", "Books"};
  own.Categories.Income = {"Tips"};
  Store hiding;
  // Padded and upper-cased hidden names show that hiding trims and ignores case; Pets is also the
  // store's own name, and it disappears too.
  hiding.Hidden.Expense = {"  fuel ", "GENERAL", "Pets"};
  hiding.Categories.Expense = {"Pets"};

  // In the third case Bakery, used five times, precedes Coffee, used three. Equal counts fall back
  // to lower-cased text, so a, b and C come before the non-ASCII letter.
  struct Case {
    const char* name;
    ledger::Ledger ledger;
    bool income;
    Store store;
    Names want;
  } cases[] = {
      {"empty ledger and store: the built-in expenses", {}, false, {}, defaults(false)},
      {"empty ledger and store: the built-in incomes", {}, true, {}, defaults(true)},
      {"most used first, then the store's, then the built-in",
       ledgerOf({{"Coffee", 3}, {"Bakery", 5}}), false, own,
       plus({"Bakery", "Coffee", "Pets", "fuel", "Books"}, without(defaults(false), {"Fuel"}))},
      {"equal counts by lower-cased text", ledgerOf({{"b", 1}, {"C", 1}, {"a", 1}, {"Ä", 1}}), false, {},
       plus({"a", "b", "C", "Ä"}, defaults(false))},
      {"a used name in other letter case is not added again",
       ledgerOf({{"GROCERIES", 2}, {"pets", 1}}), false, own,
       plus({"GROCERIES", "pets", "fuel", "Books"}, without(defaults(false), {"Groceries", "Fuel"}))},
      {"texts differing only in trailing space are both kept; blank ones are left out",
       ledgerOf({{"Food", 2}, {"Food ", 1}, {"", 4}, {" \t", 4}}), false, {},
       plus({"Food", "Food "}, defaults(false))},
      {"only the asked kind is counted", ledgerOf({{"Bonus", 2}}, true), false, own,
       plus({"Pets", "fuel", "Books"}, without(defaults(false), {"Fuel"}))},
      {"case orbits match as EqualFold does; bytes that are not UTF-8 match only themselves",
       ledgerOf({{"STORE", 1}, {"\u03a3\u039f\u03a6\u0399\u0391", 1}}), false,
       Store{.Categories = {.Expense = {"\u017ftore", "\u03c3\u03bf\u03c6\u03b9\u03b1", "\xC3(", "\xC3(",
                                        "\xC3)", "\u212Aelvin", "kELVIN"}}},
       plus({"STORE", "\u03a3\u039f\u03a6\u0399\u0391", "\xC3(", "\xC3)", "\u212Aelvin"}, defaults(false))},
      {"a combining accent and the precomposed letter are one name, when listed and when hidden",
       ledgerOf({{"Cafe\u0301", 2}, {"Th\u00e9", 1}}), false,
       Store{.Categories = {.Expense = {"CAF\u00c9"}}, .Hidden = {.Expense = {"THE\u0301"}}},
       plus({"Cafe\u0301"}, defaults(false))},
      {"hidden names hide used, own and built-in names, trimmed and ignoring case",
       ledgerOf({{"Fuel", 9}, {"pets", 1}, {"Toys", 1}}), false, hiding,
       plus({"Toys"}, without(defaults(false), {"Fuel", "General"}))},
  };
  for (const auto& c : cases) {
    // Labels any failure with the case's name.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Categories(c.ledger, c.income, c.store), c.want);
  }
}

// Folding maps one character to one, so ß matches capital ẞ but not SS. Trimming removes a
// no-break space, so a list holding only one contains the empty name. An empty list contains
// nothing, and inner spaces still count.
TEST(Categories, ContainsFoldTrimsBothSidesAndIgnoresCase) {
  struct Case {
    Names list;
    const char* name;
    bool want;
  } cases[] = {
      {{"Food"}, "food", true},     {{" Food\t"}, "FOOD ", true}, {{"Straße"}, "STRASSE", false},
      {{"Straße"}, "STRAẞE", true}, {{"Food"}, "Foods", false},   {{}, "", false},
      {{"\u00a0"}, "", true},       {{"Fo od"}, "Food", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(containsFold(c.list, c.name), c.want) << c.name;
  }
}

// A typed name that matches a category ignoring case and surrounding space
// takes that category's spelling, so "fuel" joins "Fuel" rather than being
// totalled apart; a name matching nothing is kept as typed.
TEST(Categories, KnownSpellingReusesAMatchIgnoringCase) {
  Store s;
  s.Categories.Expense = {"Pets"};
  // A hidden name still lends its spelling, as the groceries case expects.
  s.Hidden.Expense = {"Groceries"};
  // Coffee Shop used twice gives the typed lower-case text a ledger spelling to match.
  const ledger::Ledger l = ledgerOf({{"Coffee Shop", 2}});
  struct Case {
    const char* typed;
    bool income;
    const char* want;
  } cases[] = {
      {"coffee shop", false, "Coffee Shop"},  // used in the ledger
      {"PETS", false, "Pets"},                // the store's own
      {" fuel ", false, "Fuel"},              // built-in
      {"groceries", false, "Groceries"},      // hidden: shown again in its spelling
      {"salary", true, "Salary"},             // the other kind's built-in list
      {"salary", false, "salary"},            // not an expense category
      {"Tips", true, "Tips"},                 // new
      {"Coffee  Shop", false, "Coffee  Shop"},  // inner space differs
  };
  // When nothing of the asked kind matches, the typed text comes back unchanged, untrimmed and in
  // its own case.
  for (const auto& c : cases) EXPECT_EQ(KnownSpelling(l, c.income, s, c.typed), c.want) << c.typed;
}

}  // namespace
}  // namespace quorlin::store
