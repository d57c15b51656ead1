// Synthetic sync folders and ledgers of a chosen size for the benchmarks.
#pragma once

#include <fmt/format.h>

#include <random>
#include <string>
#include <vector>

#include "ledger/archive_maker.h"
#include "ledger/ledger.h"

namespace quorlin::ledger::bench {

// Account names of the profile events; the first is the default profile.
inline const std::vector<std::string> kAccounts = {"Personal", "Joint", "Savings", "Business", "Travel card"};
inline const std::vector<std::string> kCategories = {
    "Groceries", "Restaurants", "Fuel",   "Transport", "Housing", "Utilities", "Phone & Internet",
    "Insurance", "Health",      "Shopping", "Gifts",   "Travel",  "General",   "Salary"};
// Three of the seven entries are empty, so about three picks in seven give a transaction no note.
inline const std::vector<std::string> kNotes = {"", "", "", "weekly shop", "coffee", "gift for Anna", "refund?"};

// A sync archive of `events` records: account events first, then adds over
// ten years (one in a hundred a monthly or weekly series with an end date),
// and one edit or delete for every ten events, matching an earlier
// transaction by its contents. Gzip record files of a hundred records each.
// *textBytes receives the size of the record text before compression.
inline std::string SyncArchive(int events, size_t* textBytes) {
  // A fixed seed makes every call with the same `events` produce the same archive.
  std::mt19937_64 rng(42);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  // The contents of a live added transaction, kept so that a later edit or delete can name it by
  // those contents.
  struct added {
    std::string type, date, category, note, account;
    double amount;
  };
  // Adds not yet deleted; edits and deletes pick from here, and series are never added to it.
  std::vector<added> alive;
  std::vector<std::string> bodies;
  for (size_t i = 0; i < kAccounts.size(); ++i) {
    // One profile record per account: isDefault is true only for the first, and starting balances
    // run 0, 100, …, 400.
    bodies.push_back(fmt::format(R"({{"entity":"Profile","action":0,"name":"{}","isDefault":{},"startingBalance":{}}})",
                                 kAccounts[i], i == 0, 100.0 * static_cast<double>(i)));
  }
  const Day first = MakeDay(2015, 1, 1);
  auto txBody = [](int action, const added& t, std::string_view extra) {
    return fmt::format(R"({{"entity":"Transaction","action":{},"type":"{}","date":"{}","categoryName":"{}",)"
                       R"("amount":{},"note":"{}","profile":"{}","recurring":false,"occurrenceNumber":0{}}})",
                       action, t.type, t.date, t.category, t.amount, t.note, t.account, extra);
  };
  // Starting after the profile records keeps the number of records equal to `events` once it
  // exceeds the account count.
  for (int i = static_cast<int>(bodies.size()); i < events; ++i) {
    // Spreads dates evenly and non-decreasingly over ten years: with 20,000 events, event 10,000
    // falls 1,825 days after the first day.
    const Day d = first + std::chrono::days(i * 3650LL / events);
    // Every tenth event edits or deletes; while nothing is alive it falls through and adds
    // instead.
    if (i % 10 == 9 && !alive.empty()) {
      const size_t k = pick(alive.size());
      added before = alive[k];
      if (pick(2) == 0) {
        bodies.push_back(txBody(2, before, ""));
        // Swap-and-pop removal, so the order of `alive` is not kept.
        alive[k] = alive.back();
        alive.pop_back();
      } else {
        added after = before;
        // An edit always draws a new amount and changes the category one time in four.
        after.amount = static_cast<double>(pick(20000)) / 100;
        if (pick(4) == 0) after.category = kCategories[pick(kCategories.size())];
        bodies.push_back(txBody(
            1, after,
            fmt::format(R"(,"originalType":"{}","originalDate":"{}","originalCategoryName":"{}","originalAmount":{},)"
                        R"("originalNote":"{}","originalProfile":"{}","originalRecurring":false)",
                        before.type, before.date, before.category, before.amount, before.note, before.account)));
        // Storing the edited contents lets a later edit or delete of the same transaction match
        // what it became.
        alive[k] = after;
      }
      continue;
    }
    // About one add in eight is income, and one in three has no account.
    added t{.type = pick(8) == 0 ? "Income" : "Expense",
            .date = FormatDay(d),
            .category = kCategories[pick(kCategories.size())],
            .note = kNotes[pick(kNotes.size())],
            .account = pick(3) == 0 ? "" : kAccounts[pick(kAccounts.size())],
            .amount = static_cast<double>(pick(20000)) / 100};
    // One event in a hundred starts a series whose end date is six months on for weekly and twelve
    // for monthly; the picks for `t` are still made, so the random sequence does not depend on
    // this branch.
    if (i % 100 == 50) {
      const bool weekly = pick(2) == 0;
      bodies.push_back(fmt::format(
          R"({{"entity":"Transaction","action":0,"type":"Expense","date":"{}","categoryName":"{}","amount":{},)"
          R"("note":"","profile":"{}","recurring":true,"occurrenceNumber":1,"recurringType":"{}",)"
          R"("recurringPeriod":1,"endDate":"{}"}})",
          t.date, t.category, t.amount, t.account, weekly ? "Weekly" : "Monthly",
          FormatDay(AddMonths(d, weekly ? 6 : 12))));
      continue;
    }
    bodies.push_back(txBody(0, t, ""));
    alive.push_back(t);
  }

  std::vector<fixture::Member> members;
  members.push_back({.name = "info.txt", .data = "android:34:Pixel 8"});
  *textBytes = 0;
  // Record i is stamped 7·i minutes after the first day: i = 300 gives 2,100 minutes,
  // "20150102110000".
  const auto stampOf = [&](size_t i) {
    const auto t = std::chrono::sys_seconds(first) + std::chrono::minutes(7 * i);
    const Day d = std::chrono::floor<std::chrono::days>(t);
    const std::chrono::hh_mm_ss c(t - d);
    const Ymd y = Split(d);
    return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}", y.year, y.month, y.day, c.hours().count(),
                       c.minutes().count(), c.seconds().count());
  };
  // Record files hold 100 records each and are named sync/1, sync/2, ….
  for (size_t at = 0, file = 1; at < bodies.size(); at += 100, ++file) {
    std::vector<std::pair<std::string, std::string>> records;
    for (size_t i = at; i < std::min(at + 100, bodies.size()); ++i) records.emplace_back(stampOf(i), bodies[i]);
    const std::string text = fixture::RecordFile(records);
    *textBytes += text.size();
    // Each file is gzipped and then stored in the zip without further compression.
    members.push_back({.name = fmt::format("sync/{}", file), .data = fixture::Gzip(text), .method = ZIP_CM_STORE});
  }
  return fixture::Zip(members);
}

// A ledger of `count` transactions over `accounts` accounts and ten years,
// as replay would leave it (Seq increasing along Txs).
inline Ledger QueryLedger(int count, int accounts) {
  std::mt19937_64 rng(7);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  Ledger l;
  for (int a = 0; a < accounts; ++a) {
    l.Profiles.push_back({.Name = fmt::format("Account {}", a), .Default = a == 0, .Starting = 1000.0 * a});
  }
  const Day first = MakeDay(2015, 1, 1);
  // Dates are random and unsorted, while Seq still rises by one along Txs.
  for (int i = 0; i < count; ++i) {
    l.Txs.push_back({.Income = pick(6) == 0,
                     .Date = first + std::chrono::days(pick(3650)),
                     .Category = kCategories[pick(kCategories.size())],
                     .Amount = static_cast<double>(pick(50000)) / 100,
                     .Note = kNotes[pick(kNotes.size())],
                     .Profile = l.Profiles[pick(l.Profiles.size())].Name,
                     .Seq = i + 1});
  }
  return l;
}

}  // namespace quorlin::ledger::bench
