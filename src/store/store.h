// The tablet's own entries: the incomes and expenses typed on the tablet, the
// accounts and categories added there, and the categories the user removed.
// They live in one Store, kept as entries.json beside the program and in the
// same format in every backup. The synced phone data is never written here;
// Merge (store/merge.h) combines the two for display.
//
// Names in the store's lists compare "ignoring case" as text::SameName does:
// case-folded once both are in canonical composition (NFC), so "Café" typed
// precomposed and with a combining accent are one name.
//
// A Store is a plain value; nothing here is shared between threads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quorlin::json {
class Parser;
}

namespace quorlin::store {

// The largest store file that is read, entries.json and every backup alike:
// some 300,000 entries of about 200 bytes, decades of entries typed by hand,
// while the decoded document still fits easily in the tablet's memory. A
// larger file (or anything that is no regular file) is refused unread.
constexpr size_t kMaxStoreBytes = size_t{64} << 20;

// One entry typed on the tablet.
struct Entry {
  std::string ID;        // creation time in UTC, YYYYMMDDThhmmss.nnnnnnnnn
  bool Income = false;   // true for income, false for an expense
  std::string Date;      // the day as YYYY-MM-DD (kept as typed, checked by Merge)
  double Amount = 0;     // in the currency's main unit
  std::string Category;
  std::string Account;
  std::string Note;      // left out of the file when empty

  bool operator==(const Entry&) const = default;
};

// Category names of both kinds.
struct CategoryLists {
  std::vector<std::string> Expense;
  std::vector<std::string> Income;

  bool operator==(const CategoryLists&) const = default;
};

struct Store {
  std::vector<Entry> Entries;        // in the order they were first saved
  std::vector<std::string> Accounts; // accounts added on the tablet
  CategoryLists Categories;          // categories added on the tablet
  CategoryLists Hidden;              // categories the user removed

  // Whether the store has held entries since it was created or read: the file
  // writes "entries" as null until then and as [] once all were deleted.
  // LoadStore sets it for a file whose "entries" is a list and Delete when
  // it removes an entry; a non-empty Entries counts as seen by itself.
  bool entriesSeen = false;

  // The exact bytes of the store file. Fails only for an amount that JSON
  // cannot hold (NaN or an infinity).
  Result<std::string> Encode() const;

  // Writes the store file at path so that a crash or a power cut at any
  // moment leaves either the old or the new content there in full: the
  // encoding goes to path + ".new" (mode 0600, replacing whatever stands
  // at that name, file::WriteScratch) and is flushed to the disk,
  // the previous file keeps a second name path + ".bak", the ".new" file is
  // renamed over path and the folder is flushed.
  // Errors: encoding or writing ".new" (path untouched, the partial ".new"
  // removed), the rename (".new" stays behind), flushing the folder. A
  // failed ".bak" is ignored; a path that is not a regular file (a
  // directory) leaves the ".bak" there alone.
  Status Save(const std::string& path) const;

  // Appends name unless an account equal to it ignoring case is there.
  void AddAccount(std::string_view name);
  // Removes every account equal to name ignoring case.
  void RemoveAccount(std::string_view name);
  // The position of the entry with ID exactly id: at itself when the entry
  // there has that ID (entries may share one in a hand-edited or merged
  // file, and at says which of them is meant), else the first with it; none
  // when no entry has it.
  std::optional<size_t> Find(std::string_view id, std::optional<size_t> at = std::nullopt) const;
  // Removes the entry Find(id, at) names, keeping the order of the others;
  // nothing when none has the ID.
  void Delete(std::string_view id, std::optional<size_t> at = std::nullopt);
  // Adds name to the kind's list unless present ignoring case, and unhides it.
  void AddCategory(bool income, std::string_view name);
  // Drops name from the kind's list and hides it (built-in names included).
  void RemoveCategory(bool income, std::string_view name);

  bool operator==(const Store&) const = default;
};

// Reads a store file. A missing file gives an empty store (a first run).
// Errors: the reading error (file::Read with kMaxStoreBytes: a named pipe, a
// device, a directory or a file over the limit is refused without waiting or
// reading it all), or "PATH is damaged: REASON" when the text is not
// JSON or not of the store's shape; the caller then goes on with an empty
// Store{} and nothing of the file is kept. Keys match ignoring case, unknown
// keys are ignored, missing keys and null leave a field empty.
Result<Store> LoadStore(const std::string& path);

// Decodes the text of a store file as LoadStore does; the error is the
// decoder's reason alone (LoadStore puts "PATH is damaged" in front).
Result<Store> DecodeStore(std::string_view text);
// The same with the caller's parser, reused across many files.
Result<Store> DecodeStore(std::string_view text, json::Parser& parser);

// The elements of list not equal to name ignoring case, in their order.
std::vector<std::string> dropName(const std::vector<std::string>& list, std::string_view name);

}  // namespace quorlin::store
