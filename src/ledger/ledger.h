// The synced ledger: the accounts ("profiles") and transactions rebuilt from
// the phone app's sync archive, and the questions the screens ask of it.
//
// A Ledger is never changed after it is built: FromZip builds one from an
// archive, Merge (store/merge.h) builds a new one with the tablet's entries
// added, and every query returns new lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace quorlin::ledger {

// One transaction.
struct Tx {
  bool Income = false;      // true for income, false for an expense
  Day Date = kZeroDay;      // the calendar day
  std::string Category;     // as recorded, not trimmed
  double Amount = 0;        // as recorded; an expense is not negated
  std::string Note;         // trimmed
  std::string Profile;      // the account's name
  bool Recurring = false;   // belongs to a recurring series
  int64_t Occ = 0;          // occurrence number in its series (1 = first), 0 when none
  int64_t Seq = 0;          // entry order: unique, increasing along Txs
  std::string ID;           // empty for synced transactions; a tablet entry's ID

  bool operator==(const Tx&) const = default;
};

// One account.
struct Profile {
  std::string Name;
  bool Default = false;  // the phone's default account
  double Starting = 0;   // starting balance

  bool operator==(const Profile&) const = default;
};

struct Ledger {
  std::vector<Profile> Profiles;  // in the order replay first met them
  std::vector<Tx> Txs;            // in replay order; Merge appends tablet entries
  int64_t Events = 0;             // records whose body was a readable event
  int64_t Unmatched = 0;          // edits and deletes that found nothing
  Seconds LastEvent = kZeroTime;  // latest record stamp, as written (zero: none)
  std::string Device;             // from the archive's info.txt

  bool operator==(const Ledger&) const = default;
};

}  // namespace quorlin::ledger
