// The synced ledger: the accounts ("profiles") and transactions rebuilt from
// the phone app's sync archive, and the questions the screens ask of it.
//
// A Ledger is never changed after it is built: FromZip builds one from an
// archive, Merge (store/merge.h) builds a new one with the tablet's entries
// added, and every query returns new lists.
//
// Queries answer from an index that the first query builds and later queries
// reuse. Building it is guarded by a lock, so queries may come from any
// thread; what a caller must not do is change Profiles or Txs after the first
// query (a copy of a Ledger starts without an index and may be changed).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "ledger/shared_text.h"

namespace quorlin::ledger {

// One transaction. Its texts are shared (see shared_text.h): the occurrences
// of a series, and copies of a transaction, hold one set of bytes.
struct Tx {
  bool Income = false;      // true for income, false for an expense
  Day Date = kZeroDay;      // the calendar day
  SharedText Category;      // as recorded, not trimmed
  double Amount = 0;        // as recorded; an expense is not negated
  SharedText Note;          // trimmed
  SharedText Profile;       // the account's name
  bool Recurring = false;   // belongs to a recurring series
  int64_t Occ = 0;          // occurrence number in its series (1 = first), 0 when none
  int64_t Seq = 0;          // entry order: unique, increasing along Txs
  SharedText ID;            // empty for synced transactions; a tablet entry's ID

  bool operator==(const Tx&) const = default;
};

// One account.
struct Profile {
  std::string Name;
  bool Default = false;  // the phone's default account
  double Starting = 0;   // starting balance

  bool operator==(const Profile&) const = default;
};

// One category total of ByCategory.
struct CatSum {
  std::string Name;  // the category exactly as recorded
  double Amount = 0;  // sum of the amounts
  int64_t Count = 0;  // number of transactions summed

  bool operator==(const CatSum&) const = default;
};

struct Ledger;

// The query index of a Ledger. Not part of the ledger's data: copies start
// empty, and it never makes two ledgers unequal.
class QueryIndex {
 public:
  struct Data;

  QueryIndex() = default;
  QueryIndex(const QueryIndex&) {}
  QueryIndex(QueryIndex&& other) noexcept;
  QueryIndex& operator=(const QueryIndex& other);
  QueryIndex& operator=(QueryIndex&& other) noexcept;
  bool operator==(const QueryIndex&) const { return true; }

  // The index of l, built on first use. It is built again when l.Txs has
  // moved or changed its size since, but that is only a safeguard: a ledger
  // must not change after its first query.
  std::shared_ptr<const Data> Of(const Ledger& l) const;

 private:
  mutable std::mutex mu_;
  mutable std::shared_ptr<const Data> data_;
};

struct Ledger {
  std::vector<Profile> Profiles;  // in the order replay first met them
  std::vector<Tx> Txs;            // in replay order; Merge appends tablet entries
  int64_t Events = 0;             // records whose body was a readable event
  int64_t Unmatched = 0;          // edits and deletes that found nothing
  Seconds LastEvent = kZeroTime;  // latest record stamp, as written (zero: none)
  std::string Device;             // from the archive's info.txt

  // Built by the first query; not data (see QueryIndex).
  QueryIndex queryIndex;

  // Copies of the transactions of `account` (every account when empty) dated
  // from <= Date < to, latest Date first and, on one day, greater Seq first.
  std::vector<Tx> In(std::string_view account, Day from, Day to) const;

  // The balance of `account` (all accounts when empty) at the end of `day`:
  // the starting balances of the profiles of that name plus the income minus
  // the expenses of its transactions dated on or before `day`.
  double Balance(std::string_view account, Day day) const;

  bool operator==(const Ledger&) const = default;
};

// Totals per category (exact names) of the transactions of `txs` whose Income
// equals `income`: greatest Amount first, equal amounts by Name in byte order.
std::vector<CatSum> ByCategory(std::span<const Tx> txs, bool income);

// Reads a sync archive (the zip of the phone's sync folder, whole, in memory)
// and replays its records into a new Ledger. `today` sets how far recurring
// series without an end date reach. Works only on its arguments, so it may
// run on any thread.
// Errors: "not a zip archive: <reason>"; a member that cannot be opened gives
// the zip library's reason; one that cannot be read "<path>: <reason>"; an
// archive without records "no sync records found in the folder"; one beyond
// the bounds of ledger/replay.h "sync folder too large: ...".
Result<Ledger> FromZip(std::string_view data, Day today);

// The most bytes read of one member of the archive, and the most text taken
// from one gzip-compressed record file; anything beyond is ignored.
inline constexpr size_t kMemberCap = size_t{64} << 20;

}  // namespace quorlin::ledger
