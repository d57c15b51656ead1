// The pieces FromZip is made of, open to the tests and to quorlin-tool:
// collect turns one archive member into raw records, replay applies the
// records in order to a new Ledger, day and step are its date arithmetic.
//
// The sync folder is a change log. A record file (a member named by decimal
// digits, gzip-compressed or plain) holds stamps and event bodies separated
// by "*~*": stamp, body, stamp, body, ... A stamp starts with the record's
// time as YYYYMMDDhhmmss; a body is one JSON object describing an account
// ("Profile") or a transaction added, edited or deleted.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "ledger/ledger.h"

namespace quorlin::ledger {

// Bounds on what one sync folder may hold, so that a small archive whose
// records expand (gzip, long series) cannot exhaust memory. Beyond them
// FromZip fails with "sync folder too large: more than N records",
// "... more than N MiB of records", "... more than N transactions" or
// "... more than N MiB of transactions". The last counts what the ledger
// keeps: each transaction's record and each distinct text once, however many
// transactions share it (see shared_text.h).
inline constexpr size_t kMaxRecords = 1'000'000;
inline constexpr size_t kMaxRecordText = size_t{256} << 20;
inline constexpr size_t kMaxTransactions = 1'000'000;
inline constexpr size_t kMaxLedgerBytes = size_t{256} << 20;

// The bounds of one replay; FromZip replays with the defaults.
struct Bounds {
  size_t transactions = kMaxTransactions;
  size_t ledgerBytes = kMaxLedgerBytes;
};

// One raw record. stamp and body point into the text that holds them (for
// records from collect, into Collected::texts).
struct record {
  std::string_view stamp;  // the text before the body, exactly as found
  int64_t file = 0;        // the number of the record file
  int64_t idx = 0;         // the stamp's place among the file's pieces: 0, 2, 4, ...
  std::string_view body;   // the event, a JSON object, exactly as found
  uint32_t text = 0;       // for records from collect: which of Collected::texts holds them
};

// What collect has gathered from the members seen so far. Moving it keeps
// the records valid; it cannot be copied.
struct Collected {
  std::vector<record> records;  // in archive order
  std::string device;           // from the last info.txt naming one
  std::deque<std::string> texts;  // the member texts the records point into
  size_t textBytes = 0;           // their total size

  Collected() = default;
  Collected(Collected&&) = default;
  Collected& operator=(Collected&&) = default;
  Collected(const Collected&) = delete;
  Collected& operator=(const Collected&) = delete;
};

// Takes one member: its base name and its bytes (at most kMemberCap of them).
// "info.txt" may set the device name; a name of digits only is a record file
// whose records are appended; any other name changes nothing. A record file
// that is not valid gzip is read as plain text; the text of one that is is
// cut at kMemberCap. Never fails; stops adding once there are more than
// kMaxRecords records (FromZip then refuses the folder).
void collect(Collected& into, std::string_view name, std::string content);

// The day written in the first ten bytes of s as YYYY-MM-DD; none when s is
// shorter or they are not a valid date.
std::optional<Day> day(std::string_view s);

// The time of a stamp's first fourteen bytes as YYYYMMDDhhmmss (taken as
// UTC); none when the stamp is shorter or they are not a valid time.
std::optional<Seconds> stampTime(std::string_view stamp);

// The date of occurrence i (0 = the first) of a series starting on `start`
// that repeats every `period` (1 when 0 or less) units of `type`: "daily",
// "weekly", "biweekly"/"fortnightly" (14 days), "yearly", anything else
// monthly (on the start's day or the month's last). Offsets reaching past
// year 9999 are capped: such dates are not exact, only later than any end
// date a series can have.
Day step(Day start, std::string_view type, int64_t period, int64_t i);

// Applies the records, sorted by stamp bytes, then file, then idx (equal ones
// in their given order), to a new Ledger with the given device name.
// Recurring series without an end date run to the last day of the month
// after today's. Records whose body is not a readable event are skipped.
// Equal texts of the ledger share their bytes.
// Errors: "no sync records found in the folder" when records is empty;
// "sync folder too large: ..." past a bound.
Result<Ledger> replay(std::vector<record> records, std::string device, Day today, Bounds bounds = {});

// The same for what collect gathered, releasing each member's text as soon
// as its last record is applied.
Result<Ledger> replay(Collected collected, Day today);

}  // namespace quorlin::ledger
