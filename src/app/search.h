// Finding transactions by their text, for the transaction list's search.
//
// A transaction matches a query when its category, its note or its
// account's name contains the query, both compared in the folded form of
// text::FoldForSearch (letter case and accents ignored). Folding is the
// costly part, so a SearchIndex folds each distinct text of a ledger once;
// a query then only compares, which keeps a search over tens of thousands of
// transactions within one frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/ledger.h"

namespace quorlin::app {

class SearchIndex {
 public:
  // Folds the texts of l's transactions. l must outlive the index and must
  // not change (ledgers never do once built).
  explicit SearchIndex(const ledger::Ledger& l);

  // Positions in l.Txs of the transactions of `account` (compared exactly;
  // every account when empty) that match `query` with white space trimmed
  // at both ends; newest first as Ledger::In orders them (later Date, then
  // greater Seq). A query that is empty once trimmed finds nothing.
  std::vector<size_t> Find(std::string_view account, std::string_view query) const;

 private:
  struct fields {
    uint32_t category, note, profile;  // positions in folded_
  };
  // The slot of table_ holding s (hashed h), or the empty slot where it
  // would go.
  size_t probe(std::string_view s, size_t h) const;
  // The position of s among the distinct texts, added when new.
  uint32_t add(std::string_view s);

  const ledger::Ledger* l_;
  std::vector<std::string_view> raw_;  // each distinct text as recorded (in l)
  std::vector<std::string> folded_;    // the same, folded
  // An open-addressing table from a text's hash to its position + 1 (0:
  // empty): the ledger's texts are looked up 150,000 times for 50,000
  // transactions, which a node-based map makes the larger part of a search.
  struct slot {
    size_t hash = 0;
    uint32_t id = 0;
  };
  std::vector<slot> table_;
  std::vector<fields> rows_;  // one per transaction of l
};

// The last search of the list, kept between frames: the index of the ledger
// shown and the result of the last query, both reused until the ledger, the
// account or the query changes, so a result page redraws as fast as the
// plain list.
struct SearchResult {
  std::vector<size_t> found;  // positions in the ledger's Txs, newest first
  double expenses = 0;        // the sum of the expenses found
  double income = 0;          // the sum of the income found
};

class SearchCache {
 public:
  // What SearchIndex::Find gives for (account, query) of l, with its
  // totals; valid until the next call.
  const SearchResult& Find(const std::shared_ptr<const ledger::Ledger>& l, std::string_view account,
                     std::string_view query);

 private:
  std::shared_ptr<const ledger::Ledger> ledger_;  // keeps the indexed ledger alive
  std::unique_ptr<SearchIndex> index_;
  std::string account_, query_;
  SearchResult result_;
};

}  // namespace quorlin::app
