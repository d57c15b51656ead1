// Sync archives that are damaged or hostile, read the two ways the program
// reads them: cache.zip at start-up, and a download on the sync task. Each
// gives a clear error, never a crash, and a failed sync leaves the last good
// cache.zip as it was.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>

#include "base/file.h"
#include "faults/faults.h"
#include "ledger/archive_maker.h"
#include "ledger/ledger.h"
#include "ledger/replay.h"
#include "main/sync.h"
#include "store/merge.h"
#include "store/store.h"
#include "store/temp_dir.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using ledger::fixture::Member;

const Day kToday = MakeDay(2024, 5, 20);

std::string smallArchive() {
  const std::string records = ledger::fixture::RecordFile({
      {"20240501080000", R"({"entity":"Profile","action":0,"name":"Personal","isDefault":true})"},
      {"20240502090000", R"({"entity":"Transaction","action":0,"type":"Expense","date":"2024-05-02",)"
                         R"("categoryName":"Food","amount":9.5,"profile":"Personal"})"},
  });
  return ledger::fixture::Zip({{"info.txt", "android:14:Pixel"},
                               {"1", ledger::fixture::Gzip(records)},
                               {"2", records, false, ZIP_CM_STORE}});
}

TEST(CutArchive, EveryShorterLengthIsRefusedAsNoZip) {
  const std::string whole = smallArchive();
  auto full = ledger::FromZip(whole, kToday);
  ASSERT_TRUE(full) << full.error().Text();
  EXPECT_EQ(full->Txs.size(), 2u);
  // The zip directory sits at the end, so every cut loses it.
  for (size_t n = 0; n < whole.size(); ++n) {
    auto l = ledger::FromZip(std::string_view(whole).substr(0, n), kToday);
    ASSERT_FALSE(l) << "cut at " << n;
    EXPECT_TRUE(l.error().Text().starts_with("not a zip archive: ")) << "cut at " << n << ": " << l.error().Text();
  }
}

TEST(CutArchive, DamageInsideAMemberNamesTheMember) {
  // Every byte of the stored record file's data, flipped in turn: the
  // checksum catches each one.
  const std::string records = ledger::fixture::RecordFile(
      {{"20240501080000", R"({"entity":"Profile","action":0,"name":"Personal","isDefault":true})"}});
  const std::string zip = ledger::fixture::Zip({{"sync/5", records, false, ZIP_CM_STORE}});
  const size_t at = zip.find(records);
  ASSERT_NE(at, std::string::npos);
  for (size_t i = 0; i < records.size(); ++i) {
    std::string bad = zip;
    bad[at + i] ^= 0x20;
    auto l = ledger::FromZip(bad, kToday);
    ASSERT_FALSE(l) << "byte " << i;
    EXPECT_TRUE(l.error().Text().starts_with("sync/5: ")) << l.error().Text();
  }
}

// A gzip stream of `size` bytes made of `unit` repeated, built in pieces
// so the plain text never has to exist whole.
std::string gzipOfRepeats(std::string_view unit, size_t size) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string chunk;
  while (chunk.size() < (1u << 20)) chunk.append(unit);
  std::string out;
  char buf[1 << 16];
  size_t left = size;
  int flush = Z_NO_FLUSH;
  do {
    size_t take = std::min(left, chunk.size());
    left -= take;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    zs.next_in = reinterpret_cast<Bytef*>(chunk.data());
    zs.avail_in = static_cast<uInt>(take);
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      deflate(&zs, flush);
      out.append(buf, sizeof buf - zs.avail_out);
    } while (zs.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&zs);
  return out;
}

struct Bomb {
  const char* what;
  std::string archive;
  std::string error;  // how the error starts
};

std::vector<Bomb> makeBombs() {
  constexpr size_t k66MiB = size_t{66} << 20;
  const std::string record = "20240501080000*~*{}*~*";
  // Zeros have no record separator: the capped text holds no record.
  const std::string zeros = gzipOfRepeats(std::string(1, '\0'), k66MiB);
  // Records without end: more of them than a sync folder may hold.
  const std::string records = gzipOfRepeats(record, k66MiB);
  // Nothing but separators: an empty stamp and body every six bytes, the
  // most records a byte can make.
  const std::string separators = gzipOfRepeats("*~*", k66MiB);
  return {
      {"gzip record file of zeros", ledger::fixture::Zip({{"1", zeros}}), "no sync records found in the folder"},
      {"gzip record file of records", ledger::fixture::Zip({{"1", records}}), "sync folder too large"},
      {"gzip record file of separators", ledger::fixture::Zip({{"1", separators}}), "sync folder too large"},
  };
}

// Made once: packing them takes a while under the sanitizers.
const std::vector<Bomb>& bombs() {
  static const std::vector<Bomb> made = makeBombs();
  return made;
}

TEST(GzipBomb, IsCutAtTheCapAndRefused) {
  for (const Bomb& b : bombs()) {
    SCOPED_TRACE(b.what);
    // Small on the wire, beyond 64 MiB once unpacked.
    EXPECT_LT(b.archive.size(), 64u * 1024);
    auto l = ledger::FromZip(b.archive, kToday);
    ASSERT_FALSE(l);
    EXPECT_TRUE(l.error().Text().starts_with(b.error)) << l.error().Text();
  }
}

TEST(GzipBomb, RecordsStopPilingUpPastTheBound) {
  // Six bytes a record: unbounded, one member would make eleven million.
  ledger::Collected got;
  ledger::collect(got, "1", gzipOfRepeats("*~*", size_t{66} << 20));
  EXPECT_EQ(got.records.size(), ledger::kMaxRecords + 1);
}

TEST(GzipBomb, ASyncOfOneFailsAndKeepsTheCache) {
  quorlin::testing::TempDir dir;
  const std::string cache = dir.Path("cache.zip");
  const std::string good = smallArchive();
  ASSERT_TRUE(faults::WriteAll(cache, good));
  // Two of them: one that is refused for want of records, one for too many.
  for (const Bomb& b : {bombs()[0], bombs()[2]}) {
    SCOPED_TRACE(b.what);
    faults::LoopbackServer server(b.archive);
    program::SyncResult r = program::RunSync({server.Link(), kToday, cache, std::chrono::seconds(60)});
    EXPECT_EQ(server.Requests(), 1);
    EXPECT_FALSE(r.l);
    ASSERT_TRUE(r.err);
    EXPECT_TRUE(r.err->Text().starts_with(b.error)) << r.err->Text();
    EXPECT_EQ(faults::ReadAll(cache), good);
    EXPECT_FALSE(fs::exists(cache + ".new"));
  }
}

TEST(HostileArchive, ExpandingOrLyingArchivesSyncLikeAnyOther) {
  // Half a kilobyte whose one daily series of 5,000 occurrences has a 1 MiB
  // category and note; and deflated record files whose zip headers claim
  // 4 GiB each. Each syncs, is cached and merges into what the screens show.
  const std::string mib(size_t{1} << 20, 'x');
  std::vector<Member> lying;
  for (int i = 0; i < 50; ++i) {
    lying.push_back({std::to_string(i), ledger::fixture::RecordFile({{"20240501080000", ledger::fixture::DailySeries(
                                                                          "c", "")}})});
  }
  struct Case {
    const char* what;
    std::string archive;
    size_t txs;
  };
  const std::vector<Case> cases = {
      {"a series of huge texts", ledger::fixture::Packed({{"20240501080000", ledger::fixture::DailySeries(mib, mib)}}),
       5000},
      {"sizes of 4 GiB claimed", ledger::fixture::ClaimSize(ledger::fixture::Zip(lying), 0xfffffff0), 50 * 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quorlin::testing::TempDir dir;
    const std::string cache = dir.Path("cache.zip");
    faults::LoopbackServer server(c.archive);
    program::SyncResult r = program::RunSync({server.Link(), kToday, cache, std::chrono::seconds(120)});
    ASSERT_FALSE(r.err) << r.err->Text();
    ASSERT_TRUE(r.l);
    EXPECT_EQ(r.l->Txs.size(), c.txs);
    EXPECT_EQ(faults::ReadAll(cache), c.archive);
    const ledger::Ledger shown = store::Merge(&*r.l, store::Store{});
    EXPECT_EQ(shown.Txs.size(), c.txs);
    EXPECT_TRUE(shown.Txs.back().Note.SharesWith(r.l->Txs.front().Note));
  }
}

TEST(CutArchive, ACutDownloadFailsTheSyncAndKeepsTheCache) {
  quorlin::testing::TempDir dir;
  const std::string cache = dir.Path("cache.zip");
  const std::string good = smallArchive();
  ASSERT_TRUE(faults::WriteAll(cache, good));
  for (size_t n : {size_t{2}, good.size() / 2, good.size() - 1}) {
    faults::LoopbackServer server(good.substr(0, n));
    program::SyncResult r = program::RunSync({server.Link(), kToday, cache, std::chrono::seconds(30)});
    ASSERT_TRUE(r.err) << "cut at " << n;
    EXPECT_TRUE(r.err->Text().starts_with("not a zip archive: ")) << r.err->Text();
    EXPECT_EQ(faults::ReadAll(cache), good);
  }
}

}  // namespace
}  // namespace quorlin
