// Replaying records: ordering, accounts, adds, edits, deletes, series.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "ledger/ledger.h"
#include "ledger/replay.h"

namespace quorlin::ledger {
namespace {

using ::testing::ElementsAre;

Day D(int y, int m, int d) { return MakeDay(y, m, d); }

// A change log: bodies with their stamps, in file 1 unless said otherwise.
class Log {
 public:
  // A stamp left out becomes "2024010112" plus a four-digit counter, so unstamped records sort in
  // the order added.
  Log& add(std::string body, std::string stamp = "", int64_t file = 1) {
    if (stamp.empty()) stamp = fmt::format("2024010112{:04d}", next_++);
    records_.push_back({std::move(stamp), std::move(body), file});
    return *this;
  }
  Result<Ledger> replay(Day today, Bounds bounds = {}) const {
    std::vector<record> rs;
    int64_t idx = 0;
    // Places 2, 4, 6, … follow the order added, so equal stamps in one file keep that order.
    for (const auto& r : records_) rs.push_back({r.stamp, r.file, idx += 2, r.body});
    return ledger::replay(rs, "device", today, bounds);
  }

 private:
  struct entry {
    std::string stamp, body;
    int64_t file;
  };
  std::deque<entry> records_;
  int next_ = 0;
};

std::string tx(int action, std::string_view fields) {
  return fmt::format(R"({{"entity":"Transaction","action":{},{}}})", action, fields);
}
std::string profile(std::string_view name, bool isDefault, double starting = 0, int action = 0) {
  return fmt::format(R"({{"entity":"Profile","action":{},"name":"{}","isDefault":{},"startingBalance":{}}})", action,
                     name, isDefault, starting);
}

// "2024-01-31 Rent 1200 [note] @Main R3 #4": date, category, amount, note,
// account, recurring occurrence, sequence; income is marked with a +.
std::string show(const Tx& t) {
  // An empty category leaves a double space and fmt prints amounts in shortest form, e.g. -0 or
  // 1e+20.
  std::string s = fmt::format("{} {}{} {}", FormatDay(t.Date), t.Income ? "+" : "", t.Category, t.Amount);
  if (!t.Note.empty()) s += " [" + t.Note + "]";
  s += " @" + t.Profile;
  if (t.Recurring) s += fmt::format(" R{}", t.Occ);
  return s + fmt::format(" #{}", t.Seq);
}
std::vector<std::string> shown(const Ledger& l) {
  std::vector<std::string> out;
  for (const Tx& t : l.Txs) out.push_back(show(t));
  return out;
}

// A failed replay is reported and yields an empty ledger, so the checks that follow fail too
// rather than crash.
Ledger replayed(const Log& log, Day today = D(2024, 3, 15)) {
  auto l = log.replay(today);
  EXPECT_TRUE(l) << l.error().Text();
  return l ? *l : Ledger{};
}

const char* kSeries =
    R"("type":"Expense","date":"2024-01-31","categoryName":"Rent","amount":1200,"profile":"Main",)"
    R"("recurring":true,"occurrenceNumber":1,"recurringType":"Monthly","recurringPeriod":1)";

TEST(LedgerReplay, WorkedExample) {
  Log log;
  log.add(tx(0, kSeries));
  // Today 2024-03-15 puts the horizon at 2024-04-30. Each month clamps to its last day (Feb 29,
  // Apr 30) while March returns to the 31st, so dates come from the start, not the previous date.
  EXPECT_THAT(shown(replayed(log)), ElementsAre("2024-01-31 Rent 1200 @Main R1 #1", "2024-02-29 Rent 1200 @Main R2 #2",
                                                "2024-03-31 Rent 1200 @Main R3 #3", "2024-04-30 Rent 1200 @Main R4 #4"));
  // Today 2024-05-01 moves the horizon to 2024-06-30: January through June, six transactions.
  EXPECT_EQ(replayed(log, D(2024, 5, 1)).Txs.back().Date, D(2024, 6, 30));
  EXPECT_EQ(replayed(log, D(2024, 5, 1)).Txs.size(), 6u);

  // Original recurring with occurrence 3 matches occurrence 3 by occurrence, so it keeps #3 and
  // takes the new date, amount and trimmed note.
  log.add(tx(1, R"("type":"Expense","date":"2024-03-30","categoryName":"Rent","amount":1250,"profile":"Main",)"
                R"("recurring":true,"occurrenceNumber":3,"note":" moved ",)"
                R"("originalType":"Expense","originalDate":"2024-01-31","originalCategoryName":"Rent",)"
                R"("originalAmount":1200,"originalProfile":"Main","originalRecurring":true)"));
  log.add(tx(2, R"("type":"Expense","date":"2024-02-29","categoryName":"Rent","amount":1200,"profile":"Main",)"
                R"("recurring":true,"occurrenceNumber":2)"));
  const Ledger l = replayed(log);
  EXPECT_THAT(shown(l), ElementsAre("2024-01-31 Rent 1200 @Main R1 #1", "2024-03-30 Rent 1250 [moved] @Main R3 #3",
                                    "2024-04-30 Rent 1200 @Main R4 #4"));
  // Three records, three events, both matched.
  EXPECT_EQ(l.Events, 3);
  EXPECT_EQ(l.Unmatched, 0);
  EXPECT_EQ(l.Device, "device");
}

TEST(LedgerReplay, FailsWithoutRecords) {
  auto l = replay({}, "", D(2024, 3, 15));
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error().Text(), "no sync records found in the folder");
}

TEST(LedgerReplay, HorizonIsTheLastDayOfTheNextMonth) {
  const std::string daily = tx(0, R"("date":"2023-12-01","recurring":true,"recurringType":"daily")");
  struct Case {
    Day today, last;
  };
  // Mid-month, year-end rollover into January, and a leap February.
  for (const Case& c : {Case{D(2024, 3, 15), D(2024, 4, 30)}, Case{D(2024, 12, 31), D(2025, 1, 31)},
                        Case{D(2024, 1, 10), D(2024, 2, 29)}}) {
    EXPECT_EQ(replayed(Log().add(daily), c.today).Txs.back().Date, c.last) << FormatDay(c.today);
  }
}

TEST(LedgerStep, DatesOfASeries) {
  struct Case {
    Day start;
    std::string type;
    int64_t period, i;
    Day want;
  };
  // Periods of 0 or below act as 1, and type names ignore case. Biweekly and fortnightly step 14
  // days. Yearly from Feb 29 gives Mar 1 in common years but Feb 29 again in 2028. Any unknown or
  // empty type steps monthly, clamped to the month's last day.
  const std::vector<Case> cases = {
      {D(2024, 1, 1), "daily", 1, 3, D(2024, 1, 4)},
      {D(2024, 1, 1), "DAILY", 2, 3, D(2024, 1, 7)},
      {D(2024, 1, 1), "weekly", 3, 1, D(2024, 1, 22)},
      {D(2024, 1, 1), "weekly", 0, 2, D(2024, 1, 15)},
      {D(2024, 1, 1), "weekly", -2, 2, D(2024, 1, 15)},
      {D(2024, 1, 1), "Biweekly", 1, 2, D(2024, 1, 29)},
      {D(2024, 1, 1), "fortnightly", 1, 1, D(2024, 1, 15)},
      {D(2024, 2, 29), "yearly", 1, 1, D(2025, 3, 1)},
      {D(2024, 2, 29), "yearly", 1, 3, D(2027, 3, 1)},
      {D(2024, 2, 29), "yearly", 1, 4, D(2028, 2, 29)},
      {D(2024, 1, 31), "monthly", 1, 1, D(2024, 2, 29)},
      {D(2024, 1, 31), "whatever", 1, 2, D(2024, 3, 31)},
      {D(2024, 1, 31), "", 1, 3, D(2024, 4, 30)},
      {D(2024, 1, 31), "monthly", 2, 6, D(2025, 1, 31)},
      {D(2024, 11, 30), "monthly", 1, 3, D(2025, 2, 28)},
      {D(2024, 1, 1), "daily", 1, 0, D(2024, 1, 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(step(c.start, c.type, c.period, c.i), c.want) << c.type << " " << c.period << " " << c.i;
  }
  // Periods too large for any calendar still give a date past every end.
  for (const char* type : {"daily", "weekly", "biweekly", "yearly", "monthly"}) {
    // With INT64_MAX as the period, step saturates past the last calendar day instead of wrapping.
    EXPECT_GT(step(D(2024, 1, 1), type, INT64_MAX, 4999), D(9999, 12, 31)) << type;
  }
}

TEST(LedgerReplay, SeriesExpansion) {
  struct Case {
    std::string what, fields;
    std::vector<std::string> want;
  };
  // Weekly by 3 from Jan 1 gives Jan 1 and Jan 22, the end day included. "soon" falls back to the
  // Mar 15 horizon of Apr 30. Occurrence 2 or a missing type gives a single transaction, and a
  // June start lies past the horizon.
  const std::vector<Case> cases = {
      {"end date ends it, inclusive",
       R"("date":"2024-01-01","recurring":true,"recurringType":"weekly","recurringPeriod":3,"endDate":"2024-01-22")",
       {"2024-01-01  0 @ R1 #1", "2024-01-22  0 @ R2 #2"}},
      {"unreadable end date uses the horizon",
       R"("date":"2024-04-29","recurring":true,"recurringType":"daily","endDate":"soon")",
       {"2024-04-29  0 @ R1 #1", "2024-04-30  0 @ R2 #2"}},
      {"occurrence 2 or more is one transaction",
       R"("date":"2024-01-01","recurring":true,"recurringType":"daily","occurrenceNumber":2)",
       {"2024-01-01  0 @ R2 #1"}},
      {"no type is one transaction", R"("date":"2024-01-01","recurring":true,"occurrenceNumber":1)",
       {"2024-01-01  0 @ R1 #1"}},
      {"first date after the limit adds nothing", R"("date":"2024-06-01","recurring":true,"recurringType":"daily")", {}},
  };
  for (const Case& c : cases) {
    Log log;
    log.add(tx(0, c.fields));
    EXPECT_THAT(shown(replayed(log)), ::testing::ContainerEq(c.want)) << c.what;
  }
  // The empty series used no sequence value.
  Log log;
  log.add(tx(0, R"("date":"2024-06-01","recurring":true,"recurringType":"daily")"));
  log.add(tx(4, R"("date":"2024-01-01")"));
  // The later add gets #1, so the empty series took no sequence number.
  EXPECT_THAT(shown(replayed(log)), ElementsAre("2024-01-01  0 @ #1"));
}

TEST(LedgerReplay, LongDailySeriesStopsAtFiveThousand) {
  Log log;
  // Twenty years of days would be over 7000, but expansion stops at the 5000th occurrence, dated
  // 4999 days after the start.
  log.add(tx(0, R"("date":"2024-01-01","recurring":true,"recurringType":"daily","endDate":"2044-01-01")"));
  const Ledger l = replayed(log);
  ASSERT_EQ(l.Txs.size(), 5000u);
  EXPECT_EQ(l.Txs.back().Date, D(2024, 1, 1) + std::chrono::days(4999));
  EXPECT_EQ(l.Txs.back().Occ, 5000);
}

TEST(LedgerReplay, RefusesMoreTransactionsThanTheBound) {
  Log log;
  const std::string series = tx(0, R"("date":"2024-01-01","recurring":true,"recurringType":"daily","endDate":"2099-01-01")");
  // kMaxTransactions / 5000 + 1 full series; with the bound of 1,000,000 in the message that is
  // 201 × 5000 = 1,005,000, just over it.
  for (size_t i = 0; i <= kMaxTransactions / 5000; ++i) log.add(series);
  auto l = log.replay(D(2024, 3, 15));
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error().Text(), "sync folder too large: more than 1000000 transactions");
}

TEST(LedgerReplay, EqualTextsShareTheirBytes) {
  Log log;
  log.add(tx(0, R"("date":"2024-01-01","categoryName":"Food","note":" lunch ","profile":"Main")"));
  log.add(tx(0, R"("date":"2024-01-02","categoryName":"Food","note":"lunch","profile":"Main")"));
  log.add(tx(0, R"("date":"2024-01-03","categoryName":"Main","note":"Food","profile":"Food",)"
                R"("recurring":true,"occurrenceNumber":1,"recurringType":"daily","endDate":"2024-01-05")"));
  // Two single adds plus a daily series of Jan 3–5 give five transactions.
  const Ledger l = replayed(log);
  ASSERT_EQ(l.Txs.size(), 5u);
  for (const Tx& t : l.Txs) {
    // Equal texts share storage across fields: "Food" as a category and as a profile, and the
    // trimmed " lunch " with "lunch".
    EXPECT_TRUE(t.Category.SharesWith(t.Category == "Food" ? l.Txs[0].Category : l.Txs[0].Profile)) << show(t);
    EXPECT_TRUE(t.Note.SharesWith(t.Note == "lunch" ? l.Txs[0].Note : l.Txs[0].Category)) << show(t);
    EXPECT_TRUE(t.Profile.SharesWith(t.Profile == "Main" ? l.Txs[0].Profile : l.Txs[0].Category)) << show(t);
  }
}

TEST(LedgerReplay, RefusesALedgerPastItsMemoryBound) {
  // A bound of 1 MiB: transactions count their records (some 80 bytes) and
  // each distinct text once, however many transactions hold it.
  const Bounds bounds{.ledgerBytes = size_t{1} << 20};
  const std::string kib(1024, 'n');
  auto add = [](std::string_view note, std::string_view series = "") {
    return tx(0, fmt::format(R"("date":"2024-01-01","categoryName":"c","note":"{}"{})", note, series));
  };
  const std::string daily = R"(,"recurring":true,"occurrenceNumber":1,"recurringType":"daily","endDate":"2099-01-01")";
  struct Case {
    const char* what;
    std::function<void(Log&)> fill;
    bool fits;
  };
  // Equal notes cost 1 KiB once, but 2000 distinct ones exceed 1 MiB. Two series are about 10,000
  // × 80 = 800,000 bytes plus one 65,536-byte note, under 1,048,576; three series reach about
  // 1,200,000.
  const std::vector<Case> cases = {
      {"2,000 notes of 1 KiB, all equal", [&](Log& l) { for (int i = 0; i < 2000; ++i) l.add(add(kib)); }, true},
      {"2,000 notes of 1 KiB, all different",
       [&](Log& l) { for (int i = 0; i < 2000; ++i) l.add(add(fmt::format("{}{}", i, kib))); }, false},
      {"an edit bringing the ledger's texts past the bound",
       [&](Log& l) {
         for (int i = 0; i < 900; ++i) l.add(add(fmt::format("{}{}", i, kib)));
         for (int i = 0; i < 200; ++i) {
           l.add(tx(1, fmt::format(R"("date":"2024-01-01","categoryName":"c","note":"e{}{}",)"
                                   R"("originalDate":"2024-01-01","originalCategoryName":"c","originalNote":"{}{}")",
                                   i, kib, i, kib)));
         }
       },
       false},
      {"two series of 5,000 with one 64 KiB note", [&](Log& l) { for (int i = 0; i < 2; ++i) l.add(add(std::string(65536, 'n'), daily)); }, true},
      {"three series of 5,000", [&](Log& l) { for (int i = 0; i < 3; ++i) l.add(add("", daily)); }, false},
  };
  for (const Case& c : cases) {
    Log log;
    c.fill(log);
    auto l = log.replay(D(2024, 3, 15), bounds);
    if (c.fits) {
      EXPECT_TRUE(l) << c.what << ": " << l.error().Text();
    } else {
      ASSERT_FALSE(l) << c.what;
      EXPECT_EQ(l.error().Text(), "sync folder too large: more than 1 MiB of transactions") << c.what;
    }
  }
}

TEST(LedgerReplay, AppliesRecordsByStampThenFileThenPlace) {
  Log log;
  // Byte order puts "20240101235959" before the shorter "2024010200000", which sorts before
  // "20240102000000". Equal stamps then go by file, 0 before 1, and then by place.
  log.add(tx(0, R"("date":"2024-01-01","categoryName":"third")"), "20240102000000", 1);
  log.add(tx(0, R"("date":"2024-01-01","categoryName":"fourth")"), "20240102000000", 1);
  log.add(tx(0, R"("date":"2024-01-01","categoryName":"second")"), "20240102000000", 0);
  log.add(tx(0, R"("date":"2024-01-01","categoryName":"first")"), "20240101235959", 9);
  log.add(tx(0, R"("date":"2024-01-01","categoryName":"last")"), "2024010200000", 9);
  std::vector<std::string> order;
  for (const Tx& t : replayed(log).Txs) order.push_back(t.Category);
  // Stamps compare as bytes: a shorter stamp sorts before a longer one it begins.
  EXPECT_THAT(order, ElementsAre("first", "last", "second", "third", "fourth"));
}

TEST(LedgerReplay, Profiles) {
  struct Case {
    std::string what;
    std::vector<std::string> bodies;
    std::vector<Profile> want;
    std::string account;  // of a transaction without one, added last
  };
  // A second event for a name is ignored and names compare with case. A removal still makes its
  // name the default, and with no profile left the ledger gets that default. An empty default name
  // lets a later named one become the default.
  const std::vector<Case> cases = {
      {"second event for a name changes nothing",
       {profile("Main", false, 10), profile("Main", true, 99), profile("main", false, 5)},
       {{"Main", false, 10}, {"main", false, 5}},
       "Main"},
      {"removal of an unknown default names the default only",
       {profile("Gone", true, 50, 2)},
       {{"Gone", true, 0}},
       "Gone"},
      {"removal removes nothing", {profile("A", false, 1), profile("A", false, 1, 2)}, {{"A", false, 1}}, ""},
      {"first default with a name wins",
       {profile("", true), profile("A", true), profile("B", true)},
       {{"", true, 0}, {"A", true, 0}, {"B", true, 0}},
       "A"},
      {"no profile events", {}, {{"", true, 0}}, ""},
      {"keys fold like Unicode (a long s is an s)",
       {"{\"entity\":\"Profile\",\"name\":\"P\",\"\xc5\xbftartingBalance\":5}"},
       {{"P", false, 5}},
       ""},
  };
  for (const Case& c : cases) {
    Log log;
    for (const std::string& b : c.bodies) log.add(b);
    // A transaction without an account shows which default name the profile events left.
    log.add(tx(0, R"("date":"2024-01-01")"));
    const Ledger l = replayed(log);
    EXPECT_THAT(l.Profiles, ::testing::ContainerEq(c.want)) << c.what;
    ASSERT_EQ(l.Txs.size(), 1u);
    EXPECT_EQ(l.Txs[0].Profile, c.account) << c.what;
  }
}

TEST(LedgerReplay, TransactionBeforeTheDefaultProfileKeepsNoAccount) {
  Log log;
  log.add(tx(0, R"("date":"2024-01-01","categoryName":"before")"));
  log.add(profile("Main", true));
  log.add(tx(0, R"("date":"2024-01-01","categoryName":"after")"));
  // The default is applied when a transaction is read, so the earlier one keeps an empty account.
  EXPECT_THAT(shown(replayed(log)), ElementsAre("2024-01-01 before 0 @ #1", "2024-01-01 after 0 @Main #2"));
}

TEST(LedgerReplay, ReadsTransactionFields) {
  Log log;
  // Only "Income" exactly marks income, so the other two are expenses. The category keeps its
  // spaces while the note is trimmed. A date with a time reads as its day, and action 3 adds
  // nothing.
  log.add(tx(0, R"("type":"Income","date":"2024-01-01","categoryName":" Pay ","amount":0.1,"note":"\t a b \n")"));
  log.add(tx(0, R"("type":"income","date":"2024-01-02","categoryName":"X","amount":-2.5e1)"));
  log.add(tx(0, R"("type":"INCOME","date":"2024-01-03 10:00","categoryName":"Y","amount":100000000000000000000)"));
  log.add(tx(3, R"("date":"2024-01-04","categoryName":"no such action")"));
  EXPECT_THAT(shown(replayed(log)), ElementsAre("2024-01-01 + Pay  0.1 [a b] @ #1", "2024-01-02 X -25 @ #2",
                                                "2024-01-03 Y 1e+20 @ #3"));
}

TEST(LedgerReplay, EditsAndDeletesMatchTheLatestSameTransaction) {
  const std::string groceries = R"("type":"Expense","date":"2024-01-05","categoryName":"Food","amount":12.5,"profile":"A")";
  const std::string before = R"("originalType":"Expense","originalDate":"2024-01-05","originalCategoryName":"Food",)"
                             R"("originalAmount":12.5,"originalProfile":"A")";
  struct Case {
    std::string what;
    std::vector<std::string> bodies;
    std::vector<std::string> want;
    int64_t unmatched;
  };
  // The cases in turn cover: two identical adds, one deleted, leaves #1. A note-equal match beats
  // a later one. Amounts, category and account compare exactly. An edit keeps position and Seq. A
  // delete must give edited contents. An unmatched edit is appended. By occurrence, the monthly
  // Gym series of Jan–Apr loses occurrence 2 whatever date and amount the delete gives, and only
  // recurring transactions are found. Occurrence 0 falls back to contents, and a missing account
  // means the default.
  const std::vector<Case> cases = {
      {"delete takes the latest of two identical",
       {tx(0, groceries + R"(,"note":"x")"), tx(0, groceries + R"(,"note":"x")"), tx(2, groceries + R"(,"note":"x")")},
       {"2024-01-05 Food 12.5 [x] @A #1"},
       0},
      {"a note-equal one is preferred over a later one",
       {tx(0, groceries + R"(,"note":"x")"), tx(0, groceries + R"(,"note":"y")"), tx(2, groceries + R"(,"note":" x ")")},
       {"2024-01-05 Food 12.5 [y] @A #2"},
       0},
      {"without a note-equal one the latest is taken",
       {tx(0, groceries + R"(,"note":"x")"), tx(0, groceries + R"(,"note":"y")"), tx(2, groceries + R"(,"note":"z")")},
       {"2024-01-05 Food 12.5 [x] @A #1"},
       0},
      {"amounts compare exactly",
       {tx(0, groceries), tx(2, R"("type":"Expense","date":"2024-01-05","categoryName":"Food","amount":12.5000001,"profile":"A")")},
       {"2024-01-05 Food 12.5 @A #1"},
       1},
      {"category and account compare with case",
       {tx(0, groceries), tx(2, R"("type":"Expense","date":"2024-01-05","categoryName":"food","amount":12.5,"profile":"A")"),
        tx(2, R"("type":"Expense","date":"2024-01-05","categoryName":"Food","amount":12.5,"profile":"a")")},
       {"2024-01-05 Food 12.5 @A #1"},
       2},
      {"edit replaces in place and keeps the sequence",
       {tx(0, groceries), tx(0, R"("date":"2024-01-06","categoryName":"Other","profile":"A")"),
        tx(1, R"("type":"Income","date":"2024-02-01","categoryName":"Refund","amount":3,"profile":"B",)" + before)},
       {"2024-02-01 +Refund 3 @B #1", "2024-01-06 Other 0 @A #2"},
       0},
      {"an edited transaction is found under its new contents",
       {tx(0, groceries),
        tx(1, R"("type":"Income","date":"2024-02-01","categoryName":"Refund","amount":3,"profile":"B",)" + before),
        tx(2, R"("type":"Income","date":"2024-02-01","categoryName":"Refund","amount":3,"profile":"B")"),
        tx(2, groceries)},
       {},
       1},
      {"an unmatched edit adds its new version",
       {tx(1, R"("date":"2024-02-01","categoryName":"New",)" + before)},
       {"2024-02-01 New 0 @ #1"},
       1},
      {"an edit whose original date does not read is unmatched",
       {tx(0, groceries),
        tx(1, R"("date":"2024-02-01","categoryName":"New","originalDate":"2024-1-5","originalCategoryName":"Food",)"
              R"("originalAmount":12.5,"originalProfile":"A")")},
       {"2024-01-05 Food 12.5 @A #1", "2024-02-01 New 0 @ #2"},
       1},
      {"by occurrence ignores the date and the amount",
       {tx(0, R"("date":"2024-01-01","categoryName":"Gym","amount":30,"recurring":true,"recurringType":"monthly")"),
        tx(2, R"("date":"2030-01-01","categoryName":"Gym","amount":1,"recurring":true,"occurrenceNumber":2)")},
       {"2024-01-01 Gym 30 @ R1 #1", "2024-03-01 Gym 30 @ R3 #3", "2024-04-01 Gym 30 @ R4 #4"},
       0},
      {"by occurrence only finds recurring ones",
       {tx(0, R"("date":"2024-01-01","categoryName":"Gym","occurrenceNumber":1)"),
        tx(2, R"("date":"2024-01-01","categoryName":"Gym","recurring":true,"occurrenceNumber":1)")},
       {"2024-01-01 Gym 0 @ #1"},
       1},
      {"occurrence 0 matches by contents",
       {tx(0, R"("date":"2024-01-01","categoryName":"Gym","recurring":true,"occurrenceNumber":5)"),
        tx(2, R"("date":"2024-01-01","categoryName":"Gym","recurring":true)")},
       {},
       0},
      {"a delete with no account uses the default account",
       {profile("Main", true), tx(0, R"("date":"2024-01-01","categoryName":"C","profile":"Main")"),
        tx(2, R"("date":"2024-01-01","categoryName":"C")")},
       {},
       0},
  };
  for (const Case& c : cases) {
    Log log;
    for (const std::string& b : c.bodies) log.add(b);
    const Ledger l = replayed(log);
    EXPECT_THAT(shown(l), ::testing::ContainerEq(c.want)) << c.what;
    EXPECT_EQ(l.Unmatched, c.unmatched) << c.what;
  }
}

TEST(LedgerReplay, UnreadableBodiesAreSkipped) {
  // Each body fails to parse or has a field of the wrong kind: a string for a number or flag, a
  // non-integer or out-of-range action, 2^63 among them.
  const std::vector<std::string> unreadable = {
      "",
      "not json",
      "[]",
      "42",
      R"("text")",
      "null",
      R"({"entity":"Transaction"} {})",
      R"({"entity":"Transaction",})",
      R"({"entity":1})",
      R"({"entity":"Transaction","action":"0"})",
      R"({"entity":"Transaction","action":1.0})",
      R"({"entity":"Transaction","action":1e0})",
      R"({"entity":"Transaction","action":9223372036854775808})",
      R"({"entity":"Transaction","occurrenceNumber":100000000000000000000})",
      R"({"entity":"Transaction","amount":"12"})",
      R"({"entity":"Transaction","recurring":"true"})",
      R"({"entity":"Transaction","recurring":1})",
      R"({"entity":"Transaction","date":20240101})",
      R"({"entity":"Transaction","note":{"a":1}})",
      R"({"entity":"Profile","isDefault":0})",
      R"({"entity":"Profile","startingBalance":[1]})",
      R"({"ENTITY":"Profile","NAME":false})",
  };
  for (const std::string& body : unreadable) {
    Log log;
    // The readable first record alone fixes the expectations: one event, one transaction,
    // LastEvent at its stamp's midnight.
    log.add(tx(0, R"("date":"2024-01-01")"), "20240101000000");
    log.add(body, "20240202000000");
    const Ledger l = replayed(log);
    EXPECT_EQ(l.Events, 1) << body;
    EXPECT_EQ(l.Txs.size(), 1u) << body;
    EXPECT_EQ(l.LastEvent, Seconds(D(2024, 1, 1))) << body;
  }
}

TEST(LedgerReplay, ReadableBodiesFollowTheJsonRules) {
  struct Case {
    std::string body;
    std::string want;  // the one transaction, or "" for none
  };
  // Keys match regardless of case, nulls and unknown keys are ignored, and for a repeated key the
  // last value wins. Escapes decode to UTF-8 and an invalid byte comes out replaced. An entity
  // value with other case, an unreadable date or a missing date adds nothing, yet each still
  // counts as one event.
  const std::vector<Case> cases = {
      {R"({"ENTITY":"Transaction","Date":"2024-01-01","CATEGORYNAME":"Caps"})", "2024-01-01 Caps 0 @ #1"},
      {R"({"entity":"Transaction","date":"2024-01-01","categoryName":null,"amount":null,"extra":[1,{"x":"y"}]})",
       "2024-01-01  0 @ #1"},
      {R"({"entity":"Transaction","date":"2024-01-01","note":"a","note":"b"})", "2024-01-01  0 [b] @ #1"},
      {R"({"entity":"Transaction","date":"2024-01-01","amount":-0.0,"action":-0})", "2024-01-01  -0 @ #1"},
      {R"({"entity":"Transaction","date":"2024-01-01","categoryName":"\u00e9t\u00e9"})", "2024-01-01 été 0 @ #1"},
      {"{\"entity\":\"Transaction\",\"date\":\"2024-01-01\",\"categoryName\":\"bad\xff\"}",
       "2024-01-01 bad\xef\xbf\xbd 0 @ #1"},
      {R"({"entity":"Transaction","date":"2024-01-01","unknown":123456789012345678901234567890})", "2024-01-01  0 @ #1"},
      {R"({"entity":"transaction","date":"2024-01-01"})", ""},
      {R"({"entity":"Transaction","date":"01/01/2024"})", ""},
      {R"({"entity":"Transaction"})", ""},
  };
  for (const Case& c : cases) {
    Log log;
    log.add(c.body, "20240301000000");
    const Ledger l = replayed(log);
    EXPECT_EQ(l.Events, 1) << c.body;
    std::vector<std::string> want;
    if (!c.want.empty()) want.push_back(c.want);
    EXPECT_THAT(shown(l), ::testing::ContainerEq(want)) << c.body;
  }
}

TEST(LedgerReplay, LastEventIsTheLatestReadableStamp) {
  using namespace std::chrono;
  const std::string ok = tx(0, R"("date":"2024-01-01")");
  struct Case {
    std::string what;
    std::vector<std::pair<std::string, std::string>> records;  // stamp, body
    Seconds want;
  };
  // The stamp 20240201120000 reads as noon on Feb 1, 2024.
  const Seconds noon = Seconds(D(2024, 2, 1)) + hours(12);
  // No stamp that reads leaves kZeroTime. A stamp too short to read keeps the earlier time. Any
  // readable entity moves it, but a transaction dropped for its date or an unreadable body does
  // not.
  const std::vector<Case> cases = {
      {"no stamp reads", {{"2024", ok}, {"garbage-stamp!", ok}}, kZeroTime},
      {"a short stamp keeps the earlier one", {{"20240201120000", ok}, {"202402", ok}}, noon},
      {"profile and other entities count", {{"20240201120000", R"({"entity":"Budget"})"}}, noon},
      {"a transaction whose date does not read does not count",
       {{"20240201120000", ok}, {"20240301000000", tx(0, R"("date":"2024")")}},
       noon},
      {"an unreadable body does not count", {{"20240201120000", ok}, {"20240301000000", "{"}}, noon},
  };
  for (const Case& c : cases) {
    Log log;
    for (const auto& [stamp, body] : c.records) log.add(body, stamp);
    EXPECT_EQ(replayed(log).LastEvent, c.want) << c.what;
  }
}

}  // namespace
}  // namespace quorlin::ledger
