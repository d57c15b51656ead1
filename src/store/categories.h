// The category names offered when an entry is typed or categories are
// managed: what the ledger uses, then the tablet's own names, then the
// built-in ones, less the names the user hid.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/ledger.h"
#include "store/store.h"

namespace quorlin::store {

// The built-in lists, in the order they are offered.
inline constexpr std::array<std::string_view, 14> defaultExpense = {
    "Groceries", "Restaurants", "Fuel",     "Transport",     "Housing", "Utilities", "Phone & Internet",
    "Insurance", "Health",      "Shopping", "Entertainment", "Gifts",   "Travel",    "General"};
inline constexpr std::array<std::string_view, 6> defaultIncome = {"Salary", "Business", "Sales",
                                                                   "Gifts",  "Refunds",  "Other income"};

// The names to offer for income (income true) or expenses: the categories the
// ledger's transactions of that kind use (blank ones left out), most used
// first, equal counts by their lower-cased text; then the store's names and
// the built-in names not yet listed (ignoring case); every name hidden in the
// store (containsFold) removed. Never fails; the ledger is only read.
std::vector<std::string> Categories(const ledger::Ledger& l, bool income, const Store& s);

// The spelling a category of that kind already has when name matches it
// ignoring case and surrounding white space: the first such name Categories
// offers, else one the user hid; name itself when none matches. A typed
// "fuel" thus joins "Fuel" instead of starting a second category totalled
// apart, and never replaces a built-in name's spelling.
std::string KnownSpelling(const ledger::Ledger& l, bool income, const Store& s, std::string_view name);

// Here too "ignoring case" is text::SameName's: folded, after NFC.
// True when some element of list, trimmed, equals name, trimmed, ignoring case.
bool containsFold(const std::vector<std::string>& list, std::string_view name);

}  // namespace quorlin::store
