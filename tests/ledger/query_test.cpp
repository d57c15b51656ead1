// The period queries, and their index against the plain definitions.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ledger/ledger.h"

namespace quorlin::ledger {
namespace {

using ::testing::ElementsAre;

Day D(int y, int m, int d) { return MakeDay(y, m, d); }

// Tx built with designated initializers; a category left out is "C".
Tx T(int64_t seq, Day date, std::string profile, bool income, double amount, std::string category = "C") {
  return {.Income = income, .Date = date, .Category = std::move(category), .Amount = amount,
          .Profile = std::move(profile), .Seq = seq};
}

std::vector<int64_t> seqs(const std::vector<Tx>& txs) {
  std::vector<int64_t> out;
  for (const Tx& t : txs) out.push_back(t.Seq);
  return out;
}

// Two accounts over three days; on Jan 2 the entry order differs from the
// list order.
Ledger sample() {
  Ledger l;
  // Two profiles share the name "A", so account "A" starts at 100 + 1 = 101, and all accounts
  // together start at 100 + 50 + 1 = 151.
  l.Profiles = {{"A", true, 100}, {"B", false, 50}, {"A", false, 1}};
  // Seq 5 is dated Jan 2 but listed after Seq 4 of Jan 3, and account "Z" has no profile.
  l.Txs = {
      T(1, D(2024, 1, 1), "A", true, 10),  T(2, D(2024, 1, 2), "A", false, 3), T(3, D(2024, 1, 2), "B", false, 4),
      T(4, D(2024, 1, 3), "A", false, 5),  T(5, D(2024, 1, 2), "A", true, 7),  T(6, D(2024, 1, 1), "Z", true, 2),
  };
  return l;
}

TEST(LedgerIn, SelectsAnAccountAndADateRangeNewestFirst) {
  const Ledger l = sample();
  struct Case {
    std::string account;
    Day from, to;
    std::vector<int64_t> want;
  };
  // Newest date first, and within one day the higher Seq first: Jan 2 yields 5, 3, 2. The range
  // [from, to) is half-open, so an equal or reversed pair gives nothing.
  const std::vector<Case> cases = {
      {"", D(2024, 1, 1), D(2024, 1, 4), {4, 5, 3, 2, 6, 1}},
      {"A", D(2024, 1, 1), D(2024, 1, 4), {4, 5, 2, 1}},
      {"A", D(2024, 1, 2), D(2024, 1, 3), {5, 2}},  // from included, to left out
      {"B", kZeroDay, D(9999, 1, 1), {3}},
      {"a", D(2024, 1, 1), D(2024, 1, 4), {}},  // exact names
      {"Nobody", kZeroDay, D(9999, 1, 1), {}},
      {"", D(2024, 1, 2), D(2024, 1, 2), {}},
      {"", D(2024, 1, 3), D(2024, 1, 1), {}},
      {"", D(2023, 1, 1), D(2024, 1, 1), {}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(seqs(l.In(c.account, c.from, c.to)), ::testing::ContainerEq(c.want))
        << c.account << " " << FormatDay(c.from) << " " << FormatDay(c.to);
  }
}

TEST(LedgerBalance, StartingBalancesPlusIncomeMinusExpensesToTheEndOfTheDay) {
  const Ledger l = sample();
  struct Case {
    std::string account;
    Day day;
    double want;
  };
  // Balance counts transactions through the end of `day`: for A on Jan 2 that is 101 + 10 - 3 + 7
  // = 115.
  const std::vector<Case> cases = {
      {"A", D(2023, 12, 31), 101},  // before every transaction: the starting total
      {"A", D(2024, 1, 2), 101 + 10 - 3 + 7},
      {"A", D(2024, 1, 9), 101 + 10 - 3 + 7 - 5},
      {"B", D(2024, 1, 2), 50 - 4},
      {"Z", D(2024, 1, 9), 2},  // no profile: the transactions alone
      {"Nobody", D(2024, 1, 9), 0},
      {"", D(2024, 1, 1), 151 + 10 + 2},
      {"", D(2024, 1, 9), 151 + 10 + 2 - 3 - 4 + 7 - 5},
  };
  for (const Case& c : cases) EXPECT_EQ(l.Balance(c.account, c.day), c.want) << c.account << " " << FormatDay(c.day);
}

TEST(LedgerByCategory, TotalsPerExactCategoryLargestFirst) {
  const std::vector<Tx> txs = {
      T(1, D(2024, 1, 1), "", false, 5, "Food"),  T(2, D(2024, 1, 1), "", false, 5, "Food "),
      T(3, D(2024, 1, 1), "", false, 2, "Food"),  T(4, D(2024, 1, 1), "", false, 7, "food"),
      T(5, D(2024, 1, 1), "", false, 7, "Bus"),   T(6, D(2024, 1, 1), "", true, 100, "Food"),
      T(7, D(2024, 1, 1), "", false, 1, ""),      T(8, D(2024, 1, 1), "", false, -3, "Refund"),
  };
  // Expense totals per byte-exact category, so "Food", "Food " and "food" stay apart; "Food" is 5
  // + 2 = 7 over 2 transactions. The ties at 7 come out as Bus, Food, food, and the negative
  // Refund sorts last. Income at 100 is left out.
  EXPECT_THAT(ByCategory(txs, false), ElementsAre(CatSum{"Bus", 7, 1}, CatSum{"Food", 7, 2}, CatSum{"food", 7, 1},
                                                  CatSum{"Food ", 5, 1}, CatSum{"", 1, 1}, CatSum{"Refund", -3, 1}));
  EXPECT_THAT(ByCategory(txs, true), ElementsAre(CatSum{"Food", 100, 1}));
  EXPECT_THAT(ByCategory({}, false), ElementsAre());
}

TEST(LedgerQueryIndex, FollowsCopiesAndIsNotPartOfTheData) {
  const Ledger base = sample();
  // The first query builds an index held inside `base`.
  EXPECT_EQ(base.In("A", kZeroDay, D(2025, 1, 1)).size(), 4u);  // builds the base's index

  // A copy compares equal even though only base has built its index, so the index takes no part in
  // equality.
  Ledger merged = base;  // what Merge does: copy, then append
  EXPECT_EQ(merged, base);
  merged.Txs.push_back(T(7, D(2024, 1, 5), "A", false, 1));
  // The copy sees the appended Seq 7 although it was copied after base had built its index, while
  // base's answer below stays at 4.
  EXPECT_THAT(seqs(merged.In("A", kZeroDay, D(2025, 1, 1))), ElementsAre(7, 4, 5, 2, 1));
  EXPECT_EQ(base.In("A", kZeroDay, D(2025, 1, 1)).size(), 4u);
  EXPECT_NE(merged, base);

  Ledger assigned;
  assigned = merged;
  EXPECT_EQ(assigned, merged);
  Ledger moved = std::move(merged);
  // 101 + 10 - 3 + 7 - 5 - 1 = 109, the same through a move and an assignment.
  EXPECT_EQ(moved.Balance("A", D(2025, 1, 1)), 101 + 10 - 3 + 7 - 5 - 1);
  EXPECT_EQ(assigned.Balance("A", D(2025, 1, 1)), 101 + 10 - 3 + 7 - 5 - 1);
}

// The definitions, walked plainly over the whole ledger.
std::vector<Tx> plainIn(const Ledger& l, std::string_view account, Day from, Day to) {
  std::vector<Tx> out;
  for (const Tx& t : l.Txs) {
    if ((account.empty() || t.Profile == account) && from <= t.Date && t.Date < to) out.push_back(t);
  }
  std::stable_sort(out.begin(), out.end(), [](const Tx& a, const Tx& b) {
    if (a.Date != b.Date) return a.Date > b.Date;
    return a.Seq > b.Seq;
  });
  return out;
}

// Starting totals, then income minus expenses over [kZeroDay, day + 1), so every transaction dated
// `day` itself is included.
double plainBalance(const Ledger& l, std::string_view account, Day day) {
  double start = 0;
  for (const Profile& p : l.Profiles) {
    if (account.empty() || p.Name == account) start += p.Starting;
  }
  double income = 0, expenses = 0;
  for (const Tx& t : plainIn(l, account, kZeroDay, day + std::chrono::days(1))) {
    (t.Income ? income : expenses) += t.Amount;
  }
  return start + (income - expenses);
}

TEST(LedgerQueryIndex, AnswersExactlyAsThePlainDefinitions) {
  // The fixed seed makes every round repeat identically between runs.
  std::mt19937_64 rng(7);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  const std::vector<std::string> accounts = {"", "A", "B", "C"};
  for (int round = 0; round < 20; ++round) {
    Ledger l;
    // Fractional starting balances and amounts with a tiny added term make floating sums depend on
    // the order of addition, so the bit-exact check below requires the index to group its
    // additions as plainBalance does.
    l.Profiles = {{"A", true, 0.1}, {"B", false, 1e-3}};
    const int n = 1 + pick(300);
    for (int i = 0; i < n; ++i) {
      // Repeated Seq values too: a hand-made ledger may have them.
      l.Txs.push_back(T(pick(n / 2 + 1), D(2024, 1, 1) + std::chrono::days(pick(60)), accounts[pick(4)], pick(2) == 1,
                        pick(10000) / 100.0 + 1e-9 * pick(7)));
    }
    for (int q = 0; q < 40; ++q) {
      const std::string& account = accounts[pick(4)];
      const Day from = D(2023, 12, 25) + std::chrono::days(pick(70));
      // to ranges from 5 days before from to 34 days after it, so reversed and empty ranges are
      // queried too.
      const Day to = from + std::chrono::days(pick(40) - 5);
      ASSERT_EQ(l.In(account, from, to), plainIn(l, account, from, to));
      const double got = l.Balance(account, from), want = plainBalance(l, account, from);
      // Comparing the bit patterns catches any difference in the last bit and tells -0 from 0,
      // which == would not.
      ASSERT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << got << " " << want;
    }
  }
}

}  // namespace
}  // namespace quorlin::ledger
