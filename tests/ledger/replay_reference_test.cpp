// Replay against a plain rendering of its rules: bodies decoded with the
// generic json::Fields, edits and deletes matched by walking every
// transaction. Random change logs over a few values make the contents
// collide, so the indexed matching is tried on every kind of tie.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>

#include "base/json.h"
#include "base/unicode.h"
#include "ledger/replay.h"

namespace quorlin::ledger {
namespace {

// Holds one field per JSON key that decode reads; keys missing from a body keep these defaults.
struct plainEvent {
  std::string Entity;
  int64_t Action = 0;
  std::string Name;
  bool IsDefault = false;
  double StartingBalance = 0;
  std::string Type, Date, CategoryName;
  double Amount = 0;
  std::string Note, Profile;
  bool Recurring = false;
  std::string RecurringType;
  int64_t RecurringPeriod = 0;
  std::string EndDate;
  int64_t Occurrence = 0;
  std::string OrigType, OrigDate, OrigCategory;
  double OrigAmount = 0;
  std::string OrigNote, OrigProfile;
  bool OrigRecurring = false;
};

// A false return, for text that does not parse or fields that Fields refuses, makes plainReplay
// skip the record without counting it as an event.
bool decode(std::string_view body, plainEvent* e) {
  json::Parser parser;
  auto v = parser.Parse(body);
  if (!v) return false;
  return bool(json::Fields()
                  .Text("entity", &e->Entity)
                  .Int("action", &e->Action)
                  .Text("name", &e->Name)
                  .Bool("isDefault", &e->IsDefault)
                  .Number("startingBalance", &e->StartingBalance)
                  .Text("type", &e->Type)
                  .Text("date", &e->Date)
                  .Text("categoryName", &e->CategoryName)
                  .Number("amount", &e->Amount)
                  .Text("note", &e->Note)
                  .Text("profile", &e->Profile)
                  .Bool("recurring", &e->Recurring)
                  .Text("recurringType", &e->RecurringType)
                  .Int("recurringPeriod", &e->RecurringPeriod)
                  .Text("endDate", &e->EndDate)
                  .Int("occurrenceNumber", &e->Occurrence)
                  .Text("originalType", &e->OrigType)
                  .Text("originalDate", &e->OrigDate)
                  .Text("originalCategoryName", &e->OrigCategory)
                  .Number("originalAmount", &e->OrigAmount)
                  .Text("originalNote", &e->OrigNote)
                  .Text("originalProfile", &e->OrigProfile)
                  .Bool("originalRecurring", &e->OrigRecurring)
                  .Decode(*v));
}

// Candidates must agree on income, category and profile. By occurrence, the latest recurring
// candidate with the same Occ wins, whatever its date or amount. Otherwise two passes run from the
// end: the first also requires an equal note and the second does not, so an older transaction with
// an equal note beats a later one that differs only in its note.
std::optional<size_t> plainFind(const std::vector<Tx>& txs, const Tx& p, bool byOcc) {
  auto candidate = [&](const Tx& t) { return t.Income == p.Income && t.Category == p.Category && t.Profile == p.Profile; };
  if (byOcc) {
    // `k-- > 0` walks indices size-1 down to 0 without wrapping the unsigned index.
    for (size_t k = txs.size(); k-- > 0;) {
      if (candidate(txs[k]) && txs[k].Recurring && txs[k].Occ == p.Occ) return k;
    }
    return std::nullopt;
  }
  for (bool withNote : {true, false}) {
    for (size_t k = txs.size(); k-- > 0;) {
      const Tx& t = txs[k];
      if (candidate(t) && t.Date == p.Date && t.Amount == p.Amount && (!withNote || t.Note == p.Note)) return k;
    }
  }
  return std::nullopt;
}

// Records already in order.
Ledger plainReplay(const std::vector<std::pair<std::string, std::string>>& records, Day today) {
  Ledger l;
  std::string defaultName;
  int64_t seq = 0;
  const Ymd t = Split(today);
  // Day 0 of the month after next is the last day of next month: today 2024-01-10 gives
  // MakeDay(2024, 3, 0), which is 2024-02-29.
  const Day horizon = MakeDay(t.year, t.month + 2, 0);
  for (const auto& [stamp, body] : records) {
    plainEvent e;
    if (!decode(body, &e)) continue;
    // Every decodable record counts as an event, whatever its entity or action, including
    // transactions dropped below for an unreadable date.
    ++l.Events;
    if (e.Entity == "Profile") {
      bool known = false;
      for (const Profile& p : l.Profiles) known = known || p.Name == e.Name;
      // The first event for a name decides the profile, and later ones are ignored; a removal of
      // an unknown name adds nothing, and no profile is ever taken out.
      if (!known && e.Action != 2) l.Profiles.push_back({e.Name, e.IsDefault, e.StartingBalance});
      // An empty default name leaves defaultName empty, so a later default with a name still takes
      // over.
      if (e.IsDefault && defaultName.empty()) defaultName = e.Name;
    } else if (e.Entity == "Transaction") {
      const std::optional<Day> date = day(e.Date);
      // This `continue` also skips the LastEvent update at the end of the loop.
      if (!date) continue;
      // The note is trimmed but the category is not; an empty profile takes the default known at
      // this point, so transactions read before any default profile keep an empty one.
      Tx T{.Income = e.Type == "Income", .Date = *date, .Category = e.CategoryName, .Amount = e.Amount,
           .Note = std::string(text::Trim(e.Note)), .Profile = e.Profile.empty() ? defaultName : e.Profile,
           .Recurring = e.Recurring, .Occ = e.Occurrence};
      // Actions 0 and 4 add; any other action besides 1 and 2 changes nothing.
      if (e.Action == 0 || e.Action == 4) {
        // Only a recurring add with occurrence 0 or 1 and a non-empty type expands, into at most
        // 5000 dated copies ending at the inclusive limit.
        if (e.Recurring && e.Occurrence <= 1 && !e.RecurringType.empty()) {
          const Day limit = day(e.EndDate).value_or(horizon);
          for (int64_t i = 0; i < 5000; ++i) {
            const Day d = step(*date, e.RecurringType, e.RecurringPeriod, i);
            if (d > limit) break;
            Tx c = T;
            c.Date = d;
            c.Occ = i + 1;
            // Sequence numbers are taken only for copies actually added, so a series whose first
            // date is past the limit consumes none.
            c.Seq = ++seq;
            l.Txs.push_back(c);
          }
        } else {
          T.Seq = ++seq;
          l.Txs.push_back(T);
        }
      } else if (e.Action == 1) {
        // The transaction as it was before the edit; an unreadable original date becomes kZeroDay,
        // and Occ is the edit's occurrence number.
        const Tx O{.Income = e.OrigType == "Income", .Date = day(e.OrigDate).value_or(kZeroDay),
                   .Category = e.OrigCategory, .Amount = e.OrigAmount, .Note = std::string(text::Trim(e.OrigNote)),
                   .Profile = e.OrigProfile.empty() ? defaultName : e.OrigProfile, .Recurring = e.OrigRecurring,
                   .Occ = e.Occurrence};
        // Matched by occurrence only when the original was recurring with a positive occurrence;
        // the match is replaced in place and keeps its Seq.
        if (auto k = plainFind(l.Txs, O, e.OrigRecurring && e.Occurrence > 0)) {
          T.Seq = l.Txs[*k].Seq;
          l.Txs[*k] = T;
        } else {
          // An unmatched edit is counted and its new version appended as a fresh transaction.
          ++l.Unmatched;
          T.Seq = ++seq;
          l.Txs.push_back(T);
        }
      } else if (e.Action == 2) {
        // A delete describes the transaction by its own fields, so after an edit it must give the
        // new contents.
        if (auto k = plainFind(l.Txs, T, e.Recurring && e.Occurrence > 0)) {
          l.Txs.erase(l.Txs.begin() + static_cast<std::ptrdiff_t>(*k));
        } else {
          ++l.Unmatched;
        }
      }
    }
    // Records are applied in order, so the last stamp that reads wins; an unreadable stamp leaves
    // the earlier value.
    if (auto s = stampTime(stamp)) l.LastEvent = *s;
  }
  // Without any profile event the ledger still gets one default profile, named after the default
  // if one was seen.
  if (l.Profiles.empty()) l.Profiles.push_back({defaultName, true, 0});
  return l;
}

TEST(LedgerReplayReference, RandomChangeLogsReplayAsThePlainRules) {
  std::mt19937_64 rng(2024);
  auto any = [&](const auto& options) { return options[rng() % options.size()]; };
  // Tiny pools, with nulls and unreadable forms such as "2024-1-2", make contents collide across
  // records, so every kind of tie in matching comes up.
  const std::vector<std::string> types = {R"("Income")", R"("Expense")", R"("")", "null"};
  const std::vector<std::string> dates = {R"("2024-01-01")", R"("2024-01-02")", R"("2024-01-02 10:00")",
                                          R"("2024-1-2")", "null"};
  const std::vector<std::string> categories = {R"("A")", R"("B")", R"("a")"};
  const std::vector<std::string> accounts = {R"("")", R"("P")", R"("Q")", "null"};
  const std::vector<std::string> amounts = {"1", "2.5", "0", "-0.0", "2.50"};
  const std::vector<std::string> notes = {R"("")", R"("x")", R"(" x ")", R"("y")"};
  const std::vector<std::string> flags = {"true", "false"};
  const std::vector<std::string> occurrences = {"0", "1", "2", "3"};
  const std::vector<std::string> kinds = {R"("")", R"("Weekly")", R"("monthly")", R"("daily")"};
  const std::vector<std::string> periods = {"0", "1", "2"};
  const std::vector<std::string> ends = {R"("")", R"("2024-01-20")", R"("2024-03-15")"};
  // Repeats weight the draw toward adds, edits and deletes; action 3 is expected to do nothing.
  const std::vector<int> actions = {0, 0, 0, 4, 1, 1, 1, 2, 2, 2, 3};
  const std::vector<std::string> names = {R"("P")", R"("Q")", R"("")"};

  // The fields that describe a transaction, as JSON values.
  struct described {
    std::string type, date, category, amount, note, account, recurring, occurrence;
  };
  auto fresh = [&] {
    return described{any(types), any(dates), any(categories), any(amounts), any(notes), any(accounts), any(flags),
                     any(occurrences)};
  };
  const Day today = MakeDay(2024, 1, 10);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::pair<std::string, std::string>> log;
    std::vector<described> seen;
    // Edits and deletes mostly describe a transaction added or edited before.
    auto earlier = [&] { return seen.empty() || rng() % 10 < 3 ? fresh() : seen[rng() % seen.size()]; };
    for (int i = 0; i < 60; ++i) {
      std::string body;
      const int action = any(actions);
      if (rng() % 12 == 0) {
        body = fmt::format(R"({{"entity":"Profile","action":{},"name":{},"isDefault":{},"startingBalance":{}}})",
                           any(std::vector<int>{0, 2}), any(names), any(flags), any(amounts));
      } else {
        const described now = action == 2 ? earlier() : fresh();
        const described before = action == 1 ? earlier() : fresh();
        // Only adds and edits record their new contents; deleted ones stay in `seen` and may be
        // deleted again, exercising unmatched deletes.
        if (action != 2) seen.push_back(now);
        body = fmt::format(
            R"({{"entity":"Transaction","action":{},"type":{},"date":{},"categoryName":{},"amount":{},"note":{},)"
            R"("profile":{},"recurring":{},"occurrenceNumber":{},"recurringType":{},"recurringPeriod":{},)"
            R"("endDate":{},"originalType":{},"originalDate":{},"originalCategoryName":{},"originalAmount":{},)"
            R"("originalNote":{},"originalProfile":{},"originalRecurring":{}}})",
            action, now.type, now.date, now.category, now.amount, now.note, now.account, now.recurring,
            action == 1 ? before.occurrence : now.occurrence, any(kinds), any(periods), any(ends), before.type,
            before.date, before.category, before.amount, before.note, before.account, before.recurring);
      }
      // Zero-padded stamps grow with i, so ordering by stamp reproduces log order for plainReplay,
      // which takes records as given.
      log.emplace_back(fmt::format("20240101{:06d}", i), std::move(body));
    }
    std::vector<record> records;
    // Equal file and place for every record leaves the stamp alone to order them.
    for (const auto& [stamp, body] : log) records.push_back({stamp, 1, 0, body});
    auto got = replay(records, "", today);
    ASSERT_TRUE(got) << got.error().Text();
    const Ledger want = plainReplay(log, today);
    // Transactions first for a narrower failure, then the whole ledger, counters included.
    ASSERT_EQ(got->Txs, want.Txs) << "round " << round;
    ASSERT_EQ(*got, want) << "round " << round;
  }
}

}  // namespace
}  // namespace quorlin::ledger
