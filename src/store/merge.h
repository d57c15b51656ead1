// The ledger the screens show: the synced ledger with the tablet's accounts
// and entries appended. The base is only read, so the same base can be merged
// again whenever the store changes, and a new base after every sync.
#pragma once

#include <cstddef>
#include <vector>

#include "ledger/ledger.h"
#include "store/store.h"

namespace quorlin::store {

// A new ledger: a copy of base (nullptr: a ledger holding only the default
// account "Personal"), then a profile for every store account and entry
// account that no profile has by exact name, then one transaction per entry
// in the order of their IDs, numbered after the base's greatest Seq. Entries
// without an account join the last profile marked default; entries whose
// Date is not exactly YYYY-MM-DD are left out (they stay in the store).
// Never fails.
ledger::Ledger Merge(const ledger::Ledger* base, const Store& s);

// The positions in s.Entries of the entries Merge turns into transactions, in
// the order it appends them after the base's (entries whose Date is not
// exactly YYYY-MM-DD are not among them): the k-th tablet transaction of
// a merge is the entry at MergeOrder(s)[k]. Entries may share an ID (a
// hand-edited or merged file), so this, not the ID, says which entry a
// transaction shows.
std::vector<size_t> MergeOrder(const Store& s);

}  // namespace quorlin::store
