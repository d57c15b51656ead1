/*
 * Checks Merge, which builds a ledger from an optional base ledger and the store. The base is
 * copied, and store entries become transactions ordered by ID, with equal IDs in store order. They
 * are numbered after the greatest Seq and given the profile named by their account, or else the
 * last default profile. New account names are appended as non-default profiles. cases() feeds both
 * tests: one compares the results, the other checks that neither input changes and that a repeated
 * call gives the same ledger.
 */
#include "store/merge.h"

#include <gtest/gtest.h>

#include <optional>

namespace quorlin::store {
namespace {

using ledger::Ledger;
using ledger::Profile;
using ledger::Tx;

Day day(int y, int m, int d) { return MakeDay(y, m, d); }

// Category and note are fixed, so only ID, date, account and amount vary.
Entry entry(std::string id, std::string date, std::string account, double amount = 5) {
  return {.ID = std::move(id), .Income = false, .Date = std::move(date), .Amount = amount,
          .Category = "Food", .Account = std::move(account), .Note = "n"};
}

// The transaction an entry is expected to become: an expense, not recurring, with Occ 0, keeping
// the entry's ID.
Tx tablet(std::string id, Day d, std::string profile, int64_t seq, double amount = 5) {
  return {.Income = false, .Date = d, .Category = "Food", .Amount = amount, .Note = "n",
          .Profile = std::move(profile), .Recurring = false, .Occ = 0, .Seq = seq, .ID = std::move(id)};
}

// Income, recurring and with an empty ID, so copied base transactions are told apart from merged
// entries.
Tx synced(Day d, std::string profile, int64_t seq) {
  return {.Income = true, .Date = d, .Category = "Salary", .Amount = 900, .Note = "",
          .Profile = std::move(profile), .Recurring = true, .Occ = 2, .Seq = seq, .ID = ""};
}

// The start Merge is expected to use without a base: one default profile named Personal.
Ledger placeholder() {
  Ledger l;
  l.Profiles = {{"Personal", true, 0}};
  return l;
}

struct Case {
  const char* name;
  std::optional<Ledger> base;
  Store store;
  Ledger want;
};

// Appends the profiles and transactions in the given order.
Ledger withTail(Ledger l, std::vector<Profile> profiles, std::vector<Tx> txs) {
  l.Profiles.insert(l.Profiles.end(), profiles.begin(), profiles.end());
  l.Txs.insert(l.Txs.end(), txs.begin(), txs.end());
  return l;
}

std::vector<Case> cases() {
  Ledger synced2;
  // Seqs 7, 42 and 9 are out of order, so the next number must come from the greatest, 42, giving
  // 43, not from the last.
  synced2.Profiles = {{"Personal", true, 10}, {"Card", false, -5}};
  synced2.Txs = {synced(day(2024, 1, 1), "Personal", 7), synced(day(2024, 2, 1), "Card", 42),
                 synced(day(2024, 3, 1), "Card", 9)};
  // The counters, last event time and device are set so that the full comparison shows they are
  // copied unchanged.
  synced2.Events = 12;
  synced2.Unmatched = 1;
  synced2.LastEvent = Seconds(day(2024, 3, 1)) + std::chrono::hours(5);
  synced2.Device = "Pixel";

  Ledger twoDefaults;
  // Home and Work are both defaults; the entry without an account goes to Work, the later one.
  twoDefaults.Profiles = {{"Home", true, 0}, {"Work", true, 0}, {"Other", false, 0}};
  Ledger emptyDefault;
  // The default profile has an empty name, so an entry without an account gets an empty profile
  // even though Personal exists.
  emptyDefault.Profiles = {{"Personal", false, 0}, {"", true, 0}};

  Store s;
  std::vector<Case> out;
  out.push_back({"no base, empty store", std::nullopt, Store{}, placeholder()});

  // The store is reset so that entries and accounts from the previous case do not carry over.
  s = {};
  s.Entries = {entry("2", "2024-05-02", ""), entry("1", "2024-05-01", "Cash")};
  out.push_back({"entries follow their IDs and fill in the default account", std::nullopt, s,
                 withTail(placeholder(), {{"Cash", false, 0}},
                          {tablet("1", day(2024, 5, 1), "Cash", 1), tablet("2", day(2024, 5, 2), "Personal", 2)})});

  s = {};
  s.Entries = {entry("b", "2024-05-02", "")};
  // personal differs from the base's Personal only in case and is still added as a profile,
  // whereas Card already exists and is not.
  s.Accounts = {"personal", "Card", "Savings"};
  out.push_back({"the base is copied and entries are numbered after its greatest Seq", synced2, s,
                 withTail(synced2, {{"personal", false, 0}, {"Savings", false, 0}},
                          {tablet("b", day(2024, 5, 2), "Personal", 43)})});

  s = {};
  s.Entries = {entry("x", "2024-05-02", "")};
  out.push_back({"the last default profile takes entries without an account", twoDefaults, s,
                 withTail(twoDefaults, {}, {tablet("x", day(2024, 5, 2), "Work", 1)})});
  out.push_back({"a default profile with an empty name gives an empty account", emptyDefault, s,
                 withTail(emptyDefault, {}, {tablet("x", day(2024, 5, 2), "", 1)})});

  s = {};
  // Only the last date is a plain zero-padded day. Unpadded, timed, impossible and space-led dates
  // are dropped along with their accounts, so E is the only new profile.
  s.Entries = {entry("1", "2024-3-5", "A"), entry("2", "2024-03-05T10:00", "B"), entry("3", "2024-02-30", "C"),
               entry("4", " 2024-03-05", "D"), entry("5", "2024-03-05", "E")};
  out.push_back({"entries whose date is not exactly a day are left out", std::nullopt, s,
                 withTail(placeholder(), {{"E", false, 0}}, {tablet("5", day(2024, 3, 5), "E", 1)})});

  s = {};
  // Two entries share ID b: a sorts first, and 1st b stays before 2nd b.
  s.Entries = {entry("b", "2024-01-01", "1st b"), entry("a", "2024-01-01", "a"),
               entry("b", "2024-01-01", "2nd b")};
  out.push_back({"equal IDs keep their store order", std::nullopt, s,
                 withTail(placeholder(), {{"a", false, 0}, {"1st b", false, 0}, {"2nd b", false, 0}},
                          {tablet("a", day(2024, 1, 1), "a", 1), tablet("b", day(2024, 1, 1), "1st b", 2),
                           tablet("b", day(2024, 1, 1), "2nd b", 3)})});
  return out;
}

TEST(Merge, BuildsTheLedgerTheScreensShow) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // A case without a base passes a null pointer.
    const Ledger* base = c.base ? &*c.base : nullptr;
    Ledger got = Merge(base, c.store);
    // Profiles and Txs are compared first so that a failure points at the differing part before
    // the whole ledger is compared.
    EXPECT_EQ(got.Profiles, c.want.Profiles);
    EXPECT_EQ(got.Txs, c.want.Txs);
    EXPECT_EQ(got, c.want);
  }
}

TEST(Merge, LeavesTheBaseAndTheStoreAsTheyWere) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Copies go to Merge so the originals can show afterwards that neither input was changed.
    std::optional<Ledger> base = c.base;
    Store store = c.store;
    const Ledger* b = base ? &*base : nullptr;
    Ledger first = Merge(b, store);
    EXPECT_EQ(Merge(b, store), first);
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(store, c.store);
  }
}

}  // namespace
}  // namespace quorlin::store
