/*
 * Checks the built-in category suggestion lists and App::suggestCategories, which narrows them for
 * the category picker. suggestionList(income) returns the store's defaults followed by further
 * names. suggestCategories keeps, in list order, only names not already in use and those
 * containing the trimmed typed text, compared without case. Names count as in use when they appear
 * in the store's categories or in the ledger's transactions, compared after trimming and without
 * case. Hidden defaults come back as suggestions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/inputs/keys.h"
#include "store/categories.h"

namespace quorlin::app {
namespace {

using testing::NewApp;
using Names = std::vector<std::string>;

const Clock::time_point kNow = testing::At(absl::CivilSecond(2025, 3, 15, 12, 0, 0));

TEST(Suggestions, BuiltInListsStartWithTheDefaults) {
  auto expense = suggestionList(false);
  auto income = suggestionList(true);
  // There are 14 expense and 6 income defaults, followed by 21 and 8 further names.
  ASSERT_EQ(expense.size(), 14u + 21u);
  ASSERT_EQ(income.size(), 6u + 8u);
  for (size_t i = 0; i < store::defaultExpense.size(); ++i) EXPECT_EQ(expense[i], store::defaultExpense[i]);
  for (size_t i = 0; i < store::defaultIncome.size(); ++i) EXPECT_EQ(income[i], store::defaultIncome[i]);
  EXPECT_EQ((std::vector<std::string>{expense[9], expense[10], expense[11]}),
            (std::vector<std::string>{"Shopping", "Entertainment", "Gifts"}));
  EXPECT_EQ(expense[14], "Coffee");
  EXPECT_EQ(expense.back(), "Loans");
  EXPECT_EQ(income[6], "Bonus");
  EXPECT_EQ(income.back(), "Child benefit");
}

TEST(Suggestions, NarrowByTypedTextAmongNamesNotInUse) {
  auto a = NewApp("pp", &kNow);  // no ledger yet: exactly the defaults are in use

  // With nothing typed, every name not in use comes back: the 21 extras, starting at index 14 with
  // "Coffee".
  Names all = a->suggestCategories(false, "");
  ASSERT_EQ(all.size(), 21u);
  EXPECT_EQ((Names{all[0], all[1], all[2]}), (Names{"Coffee", "Clothing", "Kids"}));

  struct Case {
    bool income;
    const char* typed;
    Names want;
  } cases[] = {
      {false, "c", {"Coffee", "Clothing", "Education", "Subscriptions", "Car maintenance", "Charity",
                    "Personal care", "Electronics", "Alcohol", "Childcare"}},
      {false, "ca", {"Education", "Car maintenance", "Personal care", "Childcare"}},
      {false, "car", {"Car maintenance", "Personal care", "Childcare"}},
      {false, "  CAR ", {"Car maintenance", "Personal care", "Childcare"}},
      {false, "qzx", {}},
      {true, "", {"Bonus", "Freelance", "Rental income", "Interest", "Investments", "Tips", "Pension",
                  "Child benefit"}},
      {true, "in", {"Rental income", "Interest", "Investments"}},
  };
  // Matching is by substring, so "ca" finds "Education" and "Personal care", and "  CAR " is
  // trimmed and folded before matching.
  for (const Case& c : cases) EXPECT_EQ(a->suggestCategories(c.income, c.typed), c.want) << c.typed;
}

TEST(Suggestions, NamesInUseInAnyCaseAreLeftOutAndHiddenDefaultsReturn) {
  auto a = NewApp("pp", &kNow);
  auto base = std::make_shared<ledger::Ledger>();
  ledger::Tx tx;
  tx.Category = "  coffee ";
  tx.Amount = 3;
  base->Txs.push_back(tx);
  a->Store.Categories.Expense = {"PETS"};
  a->Store.Hidden.Expense = {"fuel"};
  a->SetBase(base);

  Names got = a->suggestCategories(false, "");
  EXPECT_EQ(std::count(got.begin(), got.end(), "Coffee"), 0);
  EXPECT_EQ(std::count(got.begin(), got.end(), "Pets"), 0);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), "Fuel");  // a removed default is offered again
  // The 21 extras, less Coffee and Pets now in use, plus the hidden default Fuel, give 20.
  EXPECT_EQ(got.size(), 21u - 2u + 1u);
}

}  // namespace
}  // namespace quorlin::app
