/*
 * Checks the store file. Encode must write exact JSON, DecodeStore and LoadStore read leniently
 * yet reject wrong shapes, and Save writes through a .new file and keeps the previous file as
 * .bak. It also checks the account and category lists, which compare names ignoring case after
 * canonical composition. Each test works in its own TempDir, and writeFile and readFile use the
 * file helpers and the kMaxStoreBytes limit.
 */
#include "store/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "base/file.h"
#include "store/temp_dir.h"

namespace quorlin::store {
namespace {

using quorlin::testing::TempDir;

// Writes with mode 0600; a failed ASSERT here returns only from this helper, and the test goes on.
void writeFile(const std::string& path, std::string_view text) { ASSERT_TRUE(file::WriteSynced(path, text, 0600)); }

// A failed read is reported and yields empty text, so the caller's comparison fails too.
std::string readFile(const std::string& path) {
  auto text = file::Read(path, kMaxStoreBytes);
  EXPECT_TRUE(text) << path;
  return text ? *text : "";
}

// Expense entry in Cash under Food, where only ID, date, amount and note vary.
Entry entry(std::string id, std::string date, double amount, std::string note = "") {
  return {.ID = std::move(id), .Income = false, .Date = std::move(date), .Amount = amount,
          .Category = "Food", .Account = "Cash", .Note = std::move(note)};
}

TEST(StoreFormat, NewStoreHasNullEntriesAndEmptyRecords) {
  // A store that never held entries writes entries as null, leaves out accounts, and writes empty
  // objects for categories and hidden.
  EXPECT_EQ(*Store{}.Encode(), "{\n  \"entries\": null,\n  \"categories\": {},\n  \"hidden\": {}\n}");
}

TEST(StoreFormat, FullStoreIsWrittenByteForByte) {
  Store s;
  // The empty note is left out of the output, while the empty account on the next entry is still
  // written.
  s.Entries.push_back({.ID = "20240105T101500.000000001", .Income = true, .Date = "2024-01-05", .Amount = 100,
                       .Category = "Salary", .Account = "Bank", .Note = ""});
  s.Entries.push_back({.ID = "20240106T090000.123456789", .Income = false, .Date = "2024-01-06",
                       .Amount = 12.5, .Category = "Fish & <Chips>", .Account = "", .Note = "a \"b\"\n\x01\u2028"});
  s.Accounts = {"Bank"};
  s.Categories.Income = {"Tips"};
  s.Hidden.Expense = {"Fuel", "Travel"};
  // Two-space indents, keys in fixed order, and empty lists such as the expense categories left
  // out.
  const char* want = R"({
  "entries": [
    {
      "id": "20240105T101500.000000001",
      "income": true,
      "date": "2024-01-05",
      "amount": 100,
      "category": "Salary",
      "account": "Bank"
    },
    {
      "id": "20240106T090000.123456789",
      "income": false,
      "date": "2024-01-06",
      "amount": 12.5,
      "category": "Fish \u0026 \u003cChips\u003e",
      "account": "",
      "note": "a \"b\"\n\u0001\u2028"
    }
  ],
  "accounts": [
    "Bank"
  ],
  "categories": {
    "income": [
      "Tips"
    ]
  },
  "hidden": {
    "expense": [
      "Fuel",
      "Travel"
    ]
  }
})";
  EXPECT_EQ(*s.Encode(), want);
}

TEST(StoreFormat, AmountsReadBackToTheSameDouble) {
  struct Case {
    double amount;
    // Each amount is written in the shortest text that reads back as the same double. It is
    // written plainly up to 1e20 and with an exponent from 1e21; 0.3 - 0.1 needs seventeen digits.
    const char* text;
  } cases[] = {{0.1, "0.1"}, {1234.567, "1234.567"}, {1e20, "100000000000000000000"}, {1e21, "1e+21"},
               {-1e19, "-10000000000000000000"}, {18446744073709551616.0, "18446744073709551616"},
               {0.3 - 0.1, "0.19999999999999998"}, {-7, "-7"}};
  for (const auto& c : cases) {
    Store s;
    s.Entries.push_back(entry("a", "2024-01-01", c.amount));
    auto text = s.Encode();
    ASSERT_TRUE(text);
    // Includes the following comma and newline, so the value text must match exactly.
    EXPECT_NE(text->find(std::string("\"amount\": ") + c.text + ",\n"), std::string::npos) << *text;
    auto back = DecodeStore(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Entries[0].Amount, c.amount);
  }
}

// JSON has no NaN, so the save fails before any file is touched: the old file keeps {}, and
// neither .new nor .bak appears.
TEST(StoreFormat, AnAmountJsonCannotHoldFailsTheSaveAndTouchesNothing) {
  TempDir dir;
  const std::string path = dir.Path("entries.json");
  writeFile(path, "{}");
  Store s;
  s.Entries.push_back(entry("a", "2024-01-01", std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(s.Save(path));
  EXPECT_EQ(readFile(path), "{}");
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
  EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
}

TEST(StoreFormat, EntriesNullOrEmptyListSurvivesARoundTrip) {
  struct Case {
    const char* file;
    // Keys match ignoring case, so in the last case the later null leaves the list already read.
    const char* entries;  // how "entries" is written back
  } cases[] = {
      {"{}", "null"},
      {R"({"entries": null})", "null"},
      {R"({"entries": []})", "[]"},
      {R"({"Entries": [], "entries": null})", "[]"},  // null keeps what was read
  };
  for (const auto& c : cases) {
    auto s = DecodeStore(c.file);
    ASSERT_TRUE(s) << c.file;
    EXPECT_TRUE(s->Encode()->starts_with(std::string("{\n  \"entries\": ") + c.entries + ",\n")) << c.file;
  }

  // Once entries existed, deleting the last one leaves an empty list.
  Store s;
  // Deleting the last entry writes [] rather than null, because the store has held entries.
  s.Entries.push_back(entry("a", "2024-01-01", 1));
  s.Delete("a");
  EXPECT_TRUE(s.Encode()->starts_with("{\n  \"entries\": [],\n"));
  // Deleting from a store that never held entries changes nothing.
  Store fresh;
  fresh.Delete("a");
  EXPECT_TRUE(fresh.Encode()->starts_with("{\n  \"entries\": null,\n"));
}

TEST(StoreLoad, ReadsKeysIgnoringCaseAndKeepsDefaultsForNullAndMissing) {
  // Key case is ignored and null keeps a field's default. Unknown keys are skipped even when
  // nested. A null entry or account becomes an empty one, and entriesSeen is set because entries
  // was a list.
  auto s = DecodeStore(R"({
    "ENTRIES": [
      {"Id": "x", "INCOME": true, "date": "2024-02-03", "Amount": 7, "category": "Gifts",
       "note": null, "unknown": {"deep": [1, 2]}},
      null
    ],
    "Accounts": ["Bank", null],
    "categories": {"Expense": ["Pets"], "income": null, "other": 1},
    "hidden": null,
    "version": 3
  })");
  ASSERT_TRUE(s) << s.error().Text();
  Store want;
  want.Entries = {{.ID = "x", .Income = true, .Date = "2024-02-03", .Amount = 7, .Category = "Gifts"}, {}};
  want.Accounts = {"Bank", ""};
  want.Categories.Expense = {"Pets"};
  want.entriesSeen = true;
  EXPECT_EQ(*s, want);
}

TEST(StoreLoad, WrongShapesAndBrokenTextAreDamaged) {
  TempDir dir;
  // Texts that are not an object, are cut off, give a field the wrong JSON type, hold an amount
  // beyond double range, or have trailing text.
  const char* cases[] = {
      "123",
      "",
      "[]",
      "\"store\"",
      "{\"entries\": \"x\"",
      "{\"entries\": \"x\"}",
      "{\"entries\": {}}",
      "{\"entries\": [1]}",
      "{\"entries\": [{\"amount\": \"12\"}]}",
      "{\"entries\": [{\"income\": 1}]}",
      "{\"entries\": [{\"id\": 5}]}",
      "{\"accounts\": \"Bank\"}",
      "{\"accounts\": [1]}",
      "{\"categories\": []}",
      "{\"hidden\": {\"income\": [true]}}",
      "{\"entries\": [{\"amount\": 1e999}]}",
      "{\"entries\": []} trailing",
  };
  const std::string path = dir.Path("entries.json");
  for (const char* text : cases) {
    writeFile(path, text);
    auto s = LoadStore(path);
    ASSERT_FALSE(s) << text;
    // Every one is reported as damaged, with the path first.
    EXPECT_TRUE(s.error().Text().starts_with(path + " is damaged: ")) << s.error().Text();
  }
}

TEST(StoreLoad, MissingFileIsAFirstRunAndAnUnreadableOneIsAnError) {
  TempDir dir;
  // A missing file loads as an empty Store, as on a first run.
  auto missing = LoadStore(dir.Path("entries.json"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, Store{});

  auto folder = LoadStore(dir.Dir());
  ASSERT_FALSE(folder);
  // A folder fails with EISDIR and is not called damaged.
  EXPECT_EQ(folder.error().Code(), EISDIR);
  EXPECT_EQ(folder.error().Text().find("damaged"), std::string::npos);
}

// An entries.json that is no store file: a named pipe (which would wait for
// a writer before the first frame), a symlink to /dev/zero (which never
// ends) and sparse files past the limit (64 GiB would abort on allocation).
// Each is refused at once as unreadable, not as damaged.
TEST(StoreLoad, WhatIsNoStoreFileOrTooLargeIsRefusedUnread) {
  TempDir dir;
  // Sets the size without writing data, so the size alone is large.
  auto sparse = [&dir](const char* name, off_t size) {
    int fd = ::open(dir.Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
  };
  ASSERT_EQ(::mkfifo(dir.Path("pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.Path("zero"));
  sparse("huge", off_t{64} << 30);
  // The smallest size past the limit is refused as well.
  sparse("just-over", off_t{kMaxStoreBytes} + 1);
  struct Case {
    const char* name;
    const char* reason;
  };
  for (const Case& c : {Case{"pipe", "not a regular file (a named pipe)"},
                        Case{"zero", "not a regular file (a character device)"},
                        Case{"huge", "larger than 64 MiB"}, Case{"just-over", "larger than 64 MiB"}}) {
    auto s = LoadStore(dir.Path(c.name));
    ASSERT_FALSE(s) << c.name;
    // Refusals are read errors that name the file type or the 64 MiB limit.
    EXPECT_EQ(s.error().Text(), "read " + dir.Path(c.name) + ": " + c.reason);
  }
}

TEST(StoreLoad, IntegersBeyondSixtyFourBitsReadAsNumbers) {
  // Digits inside strings, including after an escaped quote, must stay text while the bare integer
  // is widened.
  auto s = DecodeStore(R"({"entries": [{"note": "123456789012345678901234\"1", "amount": 123456789012345678901234,)"
                       R"( "category": "-99999999999999999999"}], "accounts": ["\\", "77777777777777777777"]})");
  ASSERT_TRUE(s) << s.error().Text();
  EXPECT_EQ(s->Entries[0].Amount, 123456789012345678901234.0);
  EXPECT_EQ(s->Entries[0].Note, "123456789012345678901234\"1");
  EXPECT_EQ(s->Entries[0].Category, "-99999999999999999999");
  EXPECT_EQ(s->Accounts, (std::vector<std::string>{"\\", "77777777777777777777"}));
  // Only numbers are widened: a big integer where a text belongs stays damaged.
  EXPECT_FALSE(DecodeStore(R"({"accounts": [77777777777777777777]})"));
  // 1e400 is beyond double range and still fails.
  EXPECT_FALSE(DecodeStore(R"({"entries": [{"amount": 1e400}]})"));
}

TEST(StoreLoad, InvalidUtf8AndHalvesOfSurrogatePairsReadAsReplacementCharacters) {
  // Invalid bytes become U+FFFD instead of failing the load.
  auto s = DecodeStore("{\"accounts\": [\"a\xff\"]}");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Accounts, std::vector<std::string>{"a\uFFFD"});
  // A note cut inside an emoji keeps its entry, also beside a number that
  // needs widening.
  s = DecodeStore(R"({"entries": [{"note": "cut \ud83d", "amount": 123456789012345678901234}, {"note": "b"}]})");
  ASSERT_TRUE(s) << s.error().Text();
  ASSERT_EQ(s->Entries.size(), 2u);
  // The lone surrogate escape also becomes U+FFFD.
  EXPECT_EQ(s->Entries[0].Note, "cut \uFFFD");
}

TEST(StoreSave, KeepsThePreviousVersionAsBak) {
  TempDir dir;
  const std::string path = dir.Path("entries.json");
  Store s;
  // The first save has no earlier file, so no .bak appears.
  ASSERT_TRUE(s.Save(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
  const std::string first = readFile(path);

  s.Entries.push_back(entry("a", "2024-01-01", 3, "lunch"));
  ASSERT_TRUE(s.Save(path));
  // The second save keeps the first file's text as .bak and leaves no .new behind.
  EXPECT_EQ(readFile(path + ".bak"), first);
  EXPECT_EQ(readFile(path), *s.Encode());
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));

  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The store file gets no group or other permission bits.
  EXPECT_EQ(st.st_mode & 0077, 0u);

  auto back = LoadStore(path);
  ASSERT_TRUE(back);
  Store want = s;
  // The loaded store has entriesSeen set, because the file now holds an entries list.
  want.entriesSeen = true;
  EXPECT_EQ(*back, want);
}

// What a killed save or anything else left at the scratch name neither
// blocks the save (a named pipe) nor sends it elsewhere (a symlink).
TEST(StoreSave, ALeftoverAtTheScratchNameIsReplaced) {
  TempDir dir;
  const std::string path = dir.Path("entries.json"), elsewhere = dir.Path("elsewhere");
  writeFile(elsewhere, "kept");
  Store s;
  const std::vector<std::pair<const char*, std::function<void()>>> leftovers = {
      {"named pipe", [&] { ASSERT_EQ(::mkfifo((path + ".new").c_str(), 0600), 0); }},
      {"symlink", [&] { std::filesystem::create_symlink(elsewhere, path + ".new"); }},
  };
  for (const auto& [what, make] : leftovers) {
    SCOPED_TRACE(what);
    make();
    s.Entries.push_back(entry(what, "2024-01-01", 1));
    ASSERT_TRUE(s.Save(path));
    EXPECT_EQ(readFile(path), *s.Encode());
    // symlink_status looks at the name itself, so a dangling link would also be seen.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".new")));
  }
  // The symlink's target is never written through.
  EXPECT_EQ(readFile(elsewhere), "kept");
}

TEST(StoreSave, FailuresLeaveTheStoreFileAlone) {
  TempDir dir;
  // The ".new" file cannot be written into a missing folder.
  EXPECT_FALSE(Store{}.Save(dir.Path("nope/entries.json")));

  // The rename cannot replace a folder: the ".new" file stays behind.
  const std::string path = dir.Path("taken");
  std::filesystem::create_directories(path + "/inside");
  auto st = Store{}.Save(path);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with("rename ")) << st.error().Text();
  // The failed rename leaves .new holding the encoded text, and the folder stays.
  EXPECT_EQ(readFile(path + ".new"), *Store{}.Encode());
  EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
}

TEST(StoreLists, AccountsAndCategoriesCompareIgnoringCase) {
  Store s;
  s.AddAccount("Bank");
  s.AddAccount("BANK");
  s.AddAccount("Épargne");
  s.AddAccount("ÉPARGNE");
  // Adding skips a name equal ignoring case, non-ASCII letters included.
  EXPECT_EQ(s.Accounts, (std::vector<std::string>{"Bank", "Épargne"}));
  s.Accounts.push_back("bank");
  // Removal drops every match ignoring case, so both Bank and the pushed bank go.
  s.RemoveAccount("bAnK");
  EXPECT_EQ(s.Accounts, std::vector<std::string>{"Épargne"});
  // Nothing here trims: a name with a space is another name.
  s.RemoveAccount(" épargne");
  EXPECT_EQ(s.Accounts, std::vector<std::string>{"Épargne"});

  // Removing an unlisted category hides it, and a second removal in another case adds nothing.
  s.RemoveCategory(false, "Fuel");
  s.RemoveCategory(false, "FUEL");
  EXPECT_EQ(s.Hidden.Expense, std::vector<std::string>{"Fuel"});
  // Adding unhides the name and lists the spelling given; adding it again in another case keeps
  // the first.
  s.AddCategory(false, "fuel");
  EXPECT_EQ(s.Categories.Expense, std::vector<std::string>{"fuel"});
  EXPECT_TRUE(s.Hidden.Expense.empty());
  s.AddCategory(false, "Fuel");
  EXPECT_EQ(s.Categories.Expense, std::vector<std::string>{"fuel"});
  // The kinds are separate lists.
  s.RemoveCategory(true, "fuel");
  EXPECT_EQ(s.Categories.Expense, std::vector<std::string>{"fuel"});
  EXPECT_EQ(s.Hidden.Income, std::vector<std::string>{"fuel"});
  EXPECT_TRUE(s.Categories.Income.empty());
}

// A name typed with a combining accent is the name typed precomposed.
TEST(StoreLists, NamesCompareAfterCanonicalComposition) {
  const std::string composed = "Caf\u00e9", decomposed = "Cafe\u0301";
  Store s;
  s.AddAccount(composed);
  // The decomposed upper-case name matches the precomposed one already listed.
  s.AddAccount("CAFE\u0301");
  EXPECT_EQ(s.Accounts, std::vector<std::string>{composed});
  s.AddCategory(false, decomposed);
  s.AddCategory(false, "caf\u00e9");
  EXPECT_EQ(s.Categories.Expense, std::vector<std::string>{decomposed});
  s.RemoveCategory(false, composed);
  EXPECT_TRUE(s.Categories.Expense.empty());
  // The hidden list keeps the spelling passed to the removal.
  EXPECT_EQ(s.Hidden.Expense, std::vector<std::string>{composed});
  EXPECT_EQ(dropName({"a", composed}, decomposed), std::vector<std::string>{"a"});
  // Compatibility forms are other names: only canonical composition applies.
  EXPECT_EQ(dropName({"\uFB01le"}, "file"), std::vector<std::string>{"\uFB01le"});
}

TEST(StoreLists, DropNameKeepsTheOrderOfTheRest) {
  std::vector<std::string> list = {"a", "B", "b", "c", "ß"};
  // Every match ignoring case goes and the rest keep their order; ß and capital ẞ match each
  // other.
  EXPECT_EQ(dropName(list, "b"), (std::vector<std::string>{"a", "c", "ß"}));
  EXPECT_EQ(dropName(list, "ẞ"), (std::vector<std::string>{"a", "B", "b", "c"}));
  // A name that matches nothing returns the list unchanged.
  EXPECT_EQ(dropName(list, "z"), list);
  EXPECT_TRUE(dropName({}, "a").empty());
}

TEST(StoreEntries, DeleteRemovesOnlyTheFirstExactMatch) {
  Store s;
  s.Entries = {entry("a", "2024-01-01", 1), entry("b", "2024-01-02", 2), entry("a", "2024-01-03", 3)};
  Store before = s;
  // IDs compare exactly, so another case and the empty ID change nothing.
  s.Delete("A");
  s.Delete("");
  EXPECT_EQ(s, before);
  // Of two entries with ID a, only the first is removed.
  s.Delete("a");
  ASSERT_EQ(s.Entries.size(), 2u);
  EXPECT_EQ(s.Entries[0].ID, "b");
  EXPECT_EQ(s.Entries[1].Date, "2024-01-03");
}

}  // namespace
}  // namespace quorlin::store
