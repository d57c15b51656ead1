// Files that are not files, or are huge, where the program keeps its own:
// config.json and the sync's scratch copy of cache.zip. (The stores and
// backups have theirs in tests/store and tests/backup, the whole start-up in
// startup_e2e_test.cpp.) A named pipe would wait for a writer for ever,
// /dev/zero never ends, and a sparse 64 GiB file would be allocated whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "faults/faults.h"
#include "ledger/archive_maker.h"
#include "main/settings.h"
#include "main/sync.h"
#include "store/temp_dir.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What each kind of non-file is made of and how the reader names it.
struct NotAFile {
  const char* kind;
  const char* reason;  // after "read PATH: "
};
const std::vector<NotAFile> kNotFiles = {
    {"pipe", "not a regular file (a named pipe)"},
    {"zero", "not a regular file (a character device)"},
    {"sparse", "larger than 1 MiB"},
};

void make(const NotAFile& n, const std::string& path) {
  if (std::string(n.kind) == "pipe") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  } else if (std::string(n.kind) == "zero") {
    fs::create_symlink("/dev/zero", path);
  } else {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{64} << 30), 0);
    ::close(fd);
  }
}

TEST(NotAFile, AConfigThatIsNoFileKeepsEveryDefaultAndSaysWhy) {
  for (const NotAFile& n : kNotFiles) {
    SCOPED_TRACE(n.kind);
    quorlin::testing::TempDir dir;
    const std::string path = dir.Path("config.json");
    make(n, path);
    auto r = program::ReadConfig(path);
    ASSERT_TRUE(r.err);
    EXPECT_EQ(r.err->Text(), "read " + path + ": " + n.reason);
    EXPECT_EQ(r.config.Timezone, program::Config{}.Timezone);
    EXPECT_EQ(r.config.RefreshMinutes, program::Config{}.RefreshMinutes);
  }
}

// A named pipe at cache.zip.new once blocked the sync task in its open, so
// no sync after it ever reported; a symlink there would have written the
// archive wherever it points.
TEST(NotAFile, ALeftoverAtTheCacheScratchNameBlocksNoSync) {
  quorlin::testing::TempDir dir;
  const std::string cache = dir.Path("cache.zip"), elsewhere = dir.Path("elsewhere");
  const std::string zip = ledger::fixture::Zip(
      {{"1", ledger::fixture::Gzip(ledger::fixture::RecordFile(
                 {{"20240601080000", R"({"entity":"Profile","action":0,"name":"Personal"})"}}))}});
  ASSERT_TRUE(faults::WriteAll(elsewhere, "kept"));
  faults::LoopbackServer server(zip);
  for (const char* leftover : {"pipe", "symlink"}) {
    SCOPED_TRACE(leftover);
    fs::remove(cache);
    if (std::string(leftover) == "pipe") {
      ASSERT_EQ(::mkfifo((cache + ".new").c_str(), 0600), 0);
    } else {
      fs::create_symlink(elsewhere, cache + ".new");
    }
    auto r = program::RunSync({server.Link(), MakeDay(2024, 6, 3), cache, 30s});
    ASSERT_FALSE(r.err) << r.err->Text();
    EXPECT_EQ(faults::ReadAll(cache), zip);
    EXPECT_FALSE(fs::exists(fs::symlink_status(cache + ".new")));
  }
  EXPECT_EQ(faults::ReadAll(elsewhere), "kept");
}

}  // namespace
}  // namespace quorlin
