// Reading sync archives: members, record files, info.txt, damage and limits.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ledger/archive_maker.h"
#include "ledger/heap_budget.h"
#include "ledger/ledger.h"
#include "ledger/replay.h"

namespace quorlin::ledger {
namespace {

using ::testing::ElementsAre;
using namespace ledger::fixture;

// A fixed day handed to FromZip, so results do not depend on the clock.
const Day kToday = MakeDay(2024, 3, 15);

// The doubled braces are fmt escapes for literal ones; body("A") gives
// {"entity":"Transaction","action":0,"date":"2024-03-01","categoryName":"A","amount":1}.
std::string body(std::string_view category, double amount = 1) {
  return fmt::format(R"({{"entity":"Transaction","action":0,"date":"2024-03-01","categoryName":"{}","amount":{}}})",
                     category, amount);
}

// Categories in the order the replayed ledger holds its transactions.
std::vector<std::string> categories(const Ledger& l) {
  std::vector<std::string> out;
  for (const Tx& t : l.Txs) out.push_back(t.Category);
  return out;
}

// Got holds its own strings, so results can be compared after collected's Collected is gone.
struct Got {
  int64_t file, idx;
  std::string stamp, body;
  bool operator==(const Got&) const = default;
};

// gtest calls PrintTo to show a Got in failure messages.
void PrintTo(const Got& g, std::ostream* os) { *os << g.file << "/" << g.idx << " [" << g.stamp << "] [" << g.body << "]"; }

std::vector<Got> collected(std::string_view name, std::string content) {
  Collected c;
  collect(c, name, std::move(content));
  std::vector<Got> out;
  for (const record& r : c.records) out.push_back({r.file, r.idx, std::string(r.stamp), std::string(r.body)});
  return out;
}

// idx counts the pieces between separators, so the second pair starts at piece 2. A trailing stamp
// with no body is dropped, while a last body with no closing separator still counts. Member names
// must be plain decimal: leading zeros are allowed, too many digits clamp to INT64_MAX, and
// anything else, including empty or negative names, gives no records.
TEST(LedgerCollect, CutsRecordFilesIntoStampAndBodyPairs) {
  struct Case {
    std::string name, content;
    std::vector<Got> want;
  };
  const std::vector<Case> cases = {
      {"3", "s1*~*b1*~*s2*~*b2*~*", {{3, 0, "s1", "b1"}, {3, 2, "s2", "b2"}}},
      {"3", "s1*~*b1*~*s2", {{3, 0, "s1", "b1"}}},
      {"3", "s1*~*b1", {{3, 0, "s1", "b1"}}},
      {"3", "no separator at all", {}},
      {"3", "*~*", {{3, 0, "", ""}}},
      {"3", " s *~* b *~**~*", {{3, 0, " s ", " b "}, {3, 2, "", ""}}},
      {"0007", "s*~*b", {{7, 0, "s", "b"}}},
      {"99999999999999999999999", "s*~*b", {{INT64_MAX, 0, "s", "b"}}},
      {"12.json", "s*~*b", {}},
      {"notes.txt", "s*~*b", {}},
      {"1a", "s*~*b", {}},
      {"", "s*~*b", {}},
      {"-1", "s*~*b", {}},
  };
  for (const Case& c : cases) {
    // ContainerEq checks order as well as contents.
    EXPECT_THAT(collected(c.name, c.content), ::testing::ContainerEq(c.want)) << c.name << " " << c.content;
  }
}

TEST(LedgerCollect, GzipAndPlainRecordFilesGiveTheSameRecords) {
  const std::string plain = RecordFile({{"20240101000000", body("A")}, {"20240102000000", body("B")}});
  const std::vector<Got> want = collected("5", plain);
  ASSERT_EQ(want.size(), 2u);
  EXPECT_EQ(collected("5", Gzip(plain)), want);
  // Two gzip members back to back are one stream.
  const size_t half = plain.find("20240102");
  EXPECT_EQ(collected("5", Gzip(plain.substr(0, half)) + Gzip(plain.substr(half))), want);
}

// When gzip reading fails, the raw bytes are cut as plain text; compressed bytes hold no "*~*", so
// no records come out.
TEST(LedgerCollect, DamagedGzipIsReadAsPlainText) {
  const std::string plain = "s*~*b";
  std::string gz = Gzip(plain);
  std::vector<std::string> damaged = {
      gz.substr(0, gz.size() - 3),  // cut short
      gz + "junk",                  // not another member
  };
  std::string badCrc = gz;
  // The last 8 bytes of a gzip stream are the CRC32 and then the length; size - 6 falls inside the
  // CRC32, so one flipped bit fails the check.
  badCrc[badCrc.size() - 6] ^= 1;
  damaged.push_back(badCrc);
  for (const std::string& bytes : damaged) {
    // As stored, the bytes hold no separator: no records, and no crash.
    EXPECT_THAT(collected("1", bytes), ElementsAre());
  }
  // Plain text that merely starts like gzip stays plain.
  EXPECT_THAT(collected("1", "\x1f\x8bstamp*~*body"), ElementsAre(Got{1, 0, "\x1f\x8bstamp", "body"}));
}

// The device is everything after the second colon. In these cases, leading spaces stay, trailing
// space and the newline go, and "a::" sets an empty name. With fewer than two colons the device is
// left as it was.
TEST(LedgerCollect, InfoTxtNamesTheDeviceWithThreePieces) {
  struct Case {
    std::string content, want;
  };
  const std::vector<Case> cases = {
      {"a:b:c", "c"},
      {"a:b:c:d", "c:d"},
      {"  phone:7: Pixel 8 \n", " Pixel 8"},
      {"a:b", "before"},
      {"nothing", "before"},
      {"", "before"},
      {"a::", ""},
  };
  // info.txt never yields records, whatever it holds.
  for (const Case& c : cases) {
    Collected got;
    got.device = "before";
    collect(got, "info.txt", c.content);
    EXPECT_EQ(got.device, c.want) << c.content;
    EXPECT_TRUE(got.records.empty());
  }
}

TEST(LedgerFromZip, ReadsMembersInArchiveOrderByTheirBaseNames) {
  // Only base names count: folder/1 is file 1 and 0002 is file 2. 12.json, notes.txt, 1a and the
  // folder entry are skipped, and the later info.txt wins.
  const std::string archive = Zip({
      {.name = "folder/", .directory = true},
      {.name = "info.txt", .data = "x:y:first"},
      {.name = "1", .data = RecordFile({{"20240101000000", body("plain")}})},
      {.name = "folder/1", .data = Gzip(RecordFile({{"20240101000000", body("nested")}}))},
      {.name = "folder/12.json", .data = RecordFile({{"20240101000000", body("json")}})},
      {.name = "notes.txt", .data = RecordFile({{"20240101000000", body("notes")}})},
      {.name = "1a", .data = RecordFile({{"20240101000000", body("1a")}})},
      {.name = "0002", .data = RecordFile({{"20231231000000", body("earlier")}}), .method = ZIP_CM_STORE},
      {.name = "sub/info.txt", .data = "p:q:second:device"},
  });
  auto l = FromZip(archive, kToday);
  ASSERT_TRUE(l) << l.error().Text();
  // Equal stamps: both files are number 1, so archive order decides.
  EXPECT_THAT(categories(*l), ElementsAre("earlier", "plain", "nested"));
  EXPECT_EQ(l->Device, "second:device");
  EXPECT_EQ(l->Events, 3);
  EXPECT_EQ(l->LastEvent, Seconds(MakeDay(2024, 1, 1)));
}

// Patches the compression method of every member, in the local headers and
// the central directory.
std::string withMethod(std::string zip, uint16_t method) {
  // Every occurrence of the signature is patched, writing the method as two little-endian bytes at
  // the header's method field.
  auto patch = [&](std::string_view signature, size_t offset) {
    for (size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 1)) {
      zip[at + offset] = static_cast<char>(method & 0xff);
      zip[at + offset + 1] = static_cast<char>(method >> 8);
    }
  };
  // The method field is at offset 8 in a local file header and at offset 10 in a central directory
  // entry.
  patch(std::string_view("PK\x03\x04", 4), 8);
  patch(std::string_view("PK\x01\x02", 4), 10);
  return zip;
}

TEST(LedgerFromZip, FailsWithTheNamedErrors) {
  const std::string good = RecordFile({{"20240101000000", body("A")}});
  // Stored, so the record text appears as is and can be changed without breaking the archive's
  // structure.
  std::string stored = Zip({{.name = "dir/7", .data = good, .method = ZIP_CM_STORE}});
  std::string corrupt = stored;
  corrupt[corrupt.find("categoryName")] = 'C';  // the bytes no longer match their CRC

  struct Case {
    std::string what, archive, want;
  };
  // Archive-level failures keep libzip's message behind the prefix, and the CRC error names the
  // member's full path.
  const std::vector<Case> cases = {
      {"garbage", "this is no zip at all", "not a zip archive: Not a zip archive"},
      {"empty", "", "not a zip archive: Not a zip archive"},
      {"cut short", stored.substr(0, stored.size() / 2), "not a zip archive: Not a zip archive"},
      {"only info and folders",
       Zip({{.name = "a/", .directory = true}, {.name = "info.txt", .data = "a:b:c"}, {.name = "a/b/", .directory = true}}),
       "no sync records found in the folder"},
      {"records without separators", Zip({{.name = "1", .data = "just text"}}), "no sync records found in the folder"},
      {"unknown method", withMethod(stored, 6), "Compression method not supported"},
      {"checksum", corrupt, "dir/7: CRC error"},
  };
  for (const Case& c : cases) {
    auto l = FromZip(c.archive, kToday);
    ASSERT_FALSE(l) << c.what;
    EXPECT_EQ(l.error().Text(), c.want) << c.what;
  }
}

// Seq reaches 3000 over 3000 one-record members, so numbering runs on across files.
TEST(LedgerFromZip, ReadsThousandsOfTinyMembers) {
  std::vector<Member> members;
  for (int i = 0; i < 3000; ++i) {
    members.push_back(
        {.name = std::to_string(i), .data = RecordFile({{"20240101000000", body("c")}}), .method = ZIP_CM_STORE});
  }
  auto l = FromZip(Zip(members), kToday);
  ASSERT_TRUE(l) << l.error().Text();
  EXPECT_EQ(l->Events, 3000);
  ASSERT_EQ(l->Txs.size(), 3000u);
  EXPECT_EQ(l->Txs.back().Seq, 3000);
}

// One record, then padding up to the cap, then a record past it.
std::string pastTheCap() {
  // The padding ends at kMemberCap - 10 and the separator at kMemberCap - 7, so the second stamp
  // already straddles the cap.
  std::string text = RecordFile({{"20240101000000", body("inside")}});
  text.resize(kMemberCap - 10, ' ');
  return text + "*~*" + RecordFile({{"20240102000000", body("beyond")}});
}

TEST(LedgerFromZip, IgnoresWhatLiesBeyondTheCapOfAMember) {
  auto l = FromZip(Zip({{.name = "1", .data = pastTheCap()}}), kToday);
  ASSERT_TRUE(l) << l.error().Text();
  EXPECT_THAT(categories(*l), ElementsAre("inside"));
}

TEST(LedgerFromZip, IgnoresWhatLiesBeyondTheCapOfAGzipRecordFile) {
  // A few hundred kilobytes that would expand past the cap.
  const std::string gz = Gzip(pastTheCap(), Z_BEST_COMPRESSION);
  // A stored gzip this small shows that the cap applies to the expanded text, not just to the
  // member's bytes.
  ASSERT_LT(gz.size(), kMemberCap / 64);
  auto l = FromZip(Zip({{.name = "1", .data = gz, .method = ZIP_CM_STORE}}), kToday);
  ASSERT_TRUE(l) << l.error().Text();
  EXPECT_THAT(categories(*l), ElementsAre("inside"));
}

TEST(LedgerFromZip, RefusesMoreRecordsThanTheBound) {
  std::string flood;
  // The loop runs kMaxRecords + 1 times, one record per turn, so the bound is passed by exactly
  // one.
  for (size_t i = 0; i <= kMaxRecords; ++i) flood += "s*~*b*~*";
  auto l = FromZip(Zip({{.name = "1", .data = flood}}), kToday);
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error().Text(), "sync folder too large: more than 1000000 records");
}

TEST(LedgerFromZip, RefusesMoreRecordTextThanTheBound) {
  // Each gzip member expands to the cap; together they pass the bound.
  const std::string gz = Gzip(pastTheCap(), Z_BEST_COMPRESSION);
  std::vector<Member> members;
  // kMaxRecordText / kMemberCap + 1 members, each expanding to about kMemberCap, add up to more
  // than kMaxRecordText.
  for (size_t i = 0; i <= kMaxRecordText / kMemberCap; ++i) {
    members.push_back({.name = std::to_string(i), .data = gz, .method = ZIP_CM_STORE});
  }
  auto l = FromZip(Zip(members), kToday);
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error().Text(), "sync folder too large: more than 256 MiB of records");
}

TEST(LedgerFromZip, SizesThatHeadersClaimDoNotSizeTheBuffers) {
  // Deflated record files of a few dozen bytes whose zip headers claim
  // 4 GiB each (libzip checks the size of stored members only), and a gzip
  // record file whose trailer claims as much. Each costs what it holds.
  std::vector<Member> members;
  for (int i = 0; i < 20; ++i) {
    members.push_back({.name = std::to_string(i), .data = RecordFile({{"20240101000000", body(fmt::format("c{}", i))}})});
  }
  std::string lyingGzip = Gzip(RecordFile({{"20240101000000", body("gzip")}}));
  // The last four bytes are the gzip length field, so this file fails its length check.
  lyingGzip.replace(lyingGzip.size() - 4, 4, "\xf0\xff\xff\xff");
  members.push_back({.name = "99", .data = lyingGzip});
  const std::string honest = Zip(members);
  const std::string lying = ClaimSize(honest, 0xfffffff0);
  // This confirms that ClaimSize found and rewrote the headers.
  ASSERT_NE(lying, honest);
  auto want = FromZip(honest, kToday);
  ASSERT_TRUE(want) << want.error().Text();
  // The gzip file's length check fails, so it is read as plain text: no record.
  EXPECT_EQ(want->Txs.size(), 20u);

  // Under this budget the lying archive must give the same categories, with Largest() below 1 MiB,
  // far from the 4 GiB the headers claim.
  quorlin::testing::HeapBudget budget(size_t{16} << 20);
  auto got = FromZip(lying, kToday);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(categories(*got), categories(*want));
  EXPECT_LT(budget.Largest(), size_t{1} << 20);
}

TEST(LedgerFromZip, ASeriesHoldsItsTextsOnceForAllItsOccurrences) {
  // Half a kilobyte that holds a daily series of 5,000 occurrences whose
  // category and note are 1 MiB each: 10 GiB if every occurrence had copies.
  const std::string mib(size_t{1} << 20, 'x');
  // Packed compresses twice, which keeps 2 MiB of repeated text under 1 KiB.
  const std::string archive = Packed({{"20240101000000", DailySeries(mib, mib)}});
  EXPECT_LT(archive.size(), 1024u);

  quorlin::testing::HeapBudget budget(size_t{64} << 20);
  auto l = FromZip(archive, kToday);
  ASSERT_TRUE(l) << l.error().Text();
  ASSERT_EQ(l->Txs.size(), 5000u);
  const Tx& first = l->Txs.front();
  EXPECT_EQ(first.Category, mib);
  EXPECT_EQ(first.Note, mib);
  for (const Tx& t : l->Txs) {
    // Every occurrence must share its Category and Note with the first; 5,000 separate copies
    // would not fit in the 64 MiB budget.
    ASSERT_TRUE(t.Category.SharesWith(first.Category) && t.Note.SharesWith(first.Note)) << t.Occ;
  }
  // A copy, as Merge makes one, shares them too.
  const Ledger copy = *l;
  EXPECT_TRUE(copy.Txs.back().Note.SharesWith(first.Note));
}

TEST(LedgerFromZip, NearlyAMillionOccurrencesReplayWithinTheirBound) {
  // Two kilobytes of 199 daily series of 5,000: each occurrence costs its
  // record alone, some 80 bytes, so the ledger stays well inside the bound.
  std::vector<std::pair<std::string, std::string>> records;
  // 199 series of 5,000 give 995,000 occurrences; the note is empty so each series costs little
  // text.
  for (int i = 0; i < 199; ++i) records.emplace_back("20240101000000", DailySeries(fmt::format("c{}", i), ""));
  const std::string archive = Packed(records);
  EXPECT_LT(archive.size(), 4096u);

  quorlin::testing::HeapBudget budget(kMaxLedgerBytes);
  auto l = FromZip(archive, kToday);
  ASSERT_TRUE(l) << l.error().Text();
  EXPECT_EQ(l->Txs.size(), 995'000u);
  // The transaction array alone must stay within half of kMaxLedgerBytes.
  EXPECT_LE(sizeof(Tx) * l->Txs.capacity(), kMaxLedgerBytes / 2);
}

// The first ten characters must read YYYY-MM-DD with two-digit month and day and a real calendar
// date, leap years included; the rest is ignored. "2024-3-05 1" fails because its first ten are
// "2024-3-05 ".
TEST(LedgerDay, ReadsTheFirstTenCharactersAsADate) {
  struct Case {
    std::string text;
    std::optional<Day> want;
  };
  const Day march5 = MakeDay(2024, 3, 5);
  const std::vector<Case> cases = {
      {"2024-03-05", march5},
      {"2024-03-05 14:30:00", march5},
      {"2024-03-0514:30:00", march5},
      {"2024-03-05T14:30:00Z", march5},
      {"2024-02-29", MakeDay(2024, 2, 29)},
      {"2024-02-30", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-00-10", std::nullopt},
      {"2024-3-5", std::nullopt},
      {"2024-3-05 1", std::nullopt},
      {"2024/03/05", std::nullopt},
      {"2024-03-5", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(day(c.text), c.want) << c.text;
}

// Exactly fourteen leading digits, read as YYYYMMDDhhmmss in UTC; any suffix is ignored. Hour 24,
// minute 60, second 60, a day past the month's end, or only thirteen digits give nullopt.
TEST(LedgerStampTime, ReadsFourteenDigitsAsUtcClockTime) {
  using namespace std::chrono;
  struct Case {
    std::string stamp;
    std::optional<Seconds> want;
  };
  const std::vector<Case> cases = {
      {"20240305143009", Seconds(MakeDay(2024, 3, 5)) + hours(14) + minutes(30) + seconds(9)},
      {"20240305143009-phone-17", Seconds(MakeDay(2024, 3, 5)) + hours(14) + minutes(30) + seconds(9)},
      {"20241231235959", Seconds(MakeDay(2024, 12, 31)) + hours(23) + minutes(59) + seconds(59)},
      {"2024030514300", std::nullopt},
      {"20240230143009", std::nullopt},
      {"20240305243009", std::nullopt},
      {"20240305146009", std::nullopt},
      {"20240305143060", std::nullopt},
      {"2024-03-05 14:30", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(stampTime(c.stamp), c.want) << c.stamp;
}

}  // namespace
}  // namespace quorlin::ledger
