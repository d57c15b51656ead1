// The ledger the screens show: the synced ledger with the tablet's accounts
// and entries appended. The base is only read, so the same base can be merged
// again whenever the store changes, and a new base after every sync.
#pragma once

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

}  // namespace quorlin::store
