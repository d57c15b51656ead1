// quorlin-tool sync, run as a user runs it to check a link, against the
// local stand-in for the shared link and its name server (tests/e2e).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "app/app.h"
#include "e2e/harness.h"
#include "ledger/ledger.h"
#include "sync/sync.h"
#include "tools/run_command.h"

namespace quorlin::tool {
namespace {

using namespace std::chrono_literals;
using e2e::BuildPath;
using e2e::FakeDropbox;
using e2e::ReadFile;
using e2e::TestDir;
using testing::RunCommand;

class SyncTool : public ::testing::Test {
 protected:
  void SetUp() override {
    zip = TestDir() / "folder.zip";
    ASSERT_EQ(e2e::Run({"/usr/bin/python3", e2e::SourcePath("scripts/make-demo-folder"), zip.string()}).status, 0);
  }
  testing::Ran sync(const FakeDropbox& fake, std::vector<std::string> args) {
    args.insert(args.begin(), {BuildPath("bin/quorlin-tool"), "sync"});
    return RunCommand(args, fake.Env());
  }
  e2e::fs::path zip;
};

TEST_F(SyncTool, AGoodLinkPrintsTheStatusLineAndTheCounts) {
  FakeDropbox fake(zip, "ok");
  const e2e::fs::path kept = TestDir() / "kept.zip";
  const Day today = *ParseDayExact("2026-01-20");
  const auto before = Clock::now();
  auto r = sync(fake, {fake.Link(), "--timezone", "UTC", "--today", "2026-01-20", "--out", kept.string()});
  const auto after = Clock::now();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // The ledger the program would build from this archive on that day; the
  // status line names the sync time, so it is one of the minutes the run
  // spanned.
  auto l = ledger::FromZip(ReadFile(zip), today);
  ASSERT_TRUE(l) << l.error().Text();
  const std::string counts = sync::OkMessage(*l) + "\n";
  const std::string first = app::SyncStatus(*l, before, absl::UTCTimeZone()) + "\n" + counts;
  const std::string last = app::SyncStatus(*l, after, absl::UTCTimeZone()) + "\n" + counts;
  EXPECT_TRUE(r.out == first || r.out == last) << r.out;
  EXPECT_EQ(ReadFile(kept), ReadFile(zip)) << "--out keeps the archive as downloaded";
}

struct Failure {
  const char* name;
  const char* mode;  // of the stand-in
  const char* host;  // instead of the stand-in's own name
  const char* want;
};

// Test names carry the case's name, not its bytes.
void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class SyncToolFailure : public SyncTool, public ::testing::WithParamInterface<Failure> {};

TEST_P(SyncToolFailure, ExitsWithTheSyncErrorText) {
  const Failure& c = GetParam();
  FakeDropbox fake(zip, c.mode);
  std::string link = fake.Link();
  if (c.host) link.replace(link.find("dropbox.test"), 12, c.host);
  const e2e::fs::path kept = TestDir() / "kept.zip";
  auto r = sync(fake, {link, "--out", kept.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, c.want);
  EXPECT_FALSE(e2e::fs::exists(kept)) << "nothing was downloaded to keep";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SyncToolFailure,
    ::testing::Values(
        Failure{"NotFound", "404", nullptr, "Sync failed: Dropbox answered HTTP 404\n"},
        Failure{"NotAZip", "html", nullptr,
                "Sync failed: Dropbox did not return a zip (got text/html; charset=utf-8) - is the link still "
                "shared?\n"},
        // The local name server knows only the stand-in's name.
        Failure{"NameNotFound", "ok", "nowhere.test", "Sync failed: resolve nowhere.test: Domain name not found\n"}),
    [](const ::testing::TestParamInfo<Failure>& p) { return std::string(p.param.name); });

TEST_F(SyncTool, AnArchiveThatFailsToReplayIsStillKept) {
  // A cut archive passes the download's check ("PK") and fails its replay.
  const std::string cut = ReadFile(zip).substr(0, 100);
  e2e::WriteFile(zip, cut);
  FakeDropbox fake(zip, "ok");
  const e2e::fs::path kept = TestDir() / "kept.zip";
  auto r = sync(fake, {fake.Link(), "--out", kept.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  auto replay = ledger::FromZip(cut, *ParseDayExact("2026-01-20"));
  ASSERT_FALSE(replay);
  EXPECT_EQ(r.err, sync::FailedStatus(replay.error().Text(), false) + "\n");
  EXPECT_EQ(ReadFile(kept), cut);
}

TEST_F(SyncTool, BadArgumentsAreRefusedBeforeAnythingIsSent) {
  FakeDropbox fake(zip, "ok");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errStart;
  } cases[] = {
      {{}, 2, "quorlin-tool sync: which link?"},
      {{fake.Link(), fake.Link()}, 2, "quorlin-tool sync: one link only"},
      {{fake.Link(), "--today", "20.1.2026"}, 2, "quorlin-tool sync: --today wants YYYY-MM-DD"},
      {{fake.Link(), "--out"}, 2, "quorlin-tool sync: --out needs a value"},
      {{fake.Link(), "--timezone", "Nowhere/Town"}, 1, "timezone \"Nowhere/Town\": unknown time zone Nowhere/Town"},
  };
  for (const auto& c : cases) {
    auto r = sync(fake, c.args);
    EXPECT_EQ(r.status, c.status) << c.errStart;
    EXPECT_TRUE(r.err.starts_with(c.errStart)) << r.err;
  }
  EXPECT_TRUE(fake.Requests().empty());
}

// --out replaces a regular file or makes a new name, and refuses anything
// else before a byte is fetched: a rename over a FIFO, a device or a
// directory's name would put the archive in its place. The devices are made
// here (those of /dev/null and /dev/full), so a fault cannot touch the real
// ones.
TEST_F(SyncTool, OutWritesOnlyARegularFileOrANewName) {
  FakeDropbox fake(zip, "ok");
  const e2e::fs::path dir = TestDir() / "outs";
  e2e::fs::create_directories(dir / "folder");
  e2e::WriteFile(dir / "folder" / "inside", "kept");
  e2e::WriteFile(dir / "old.zip", "old");
  e2e::WriteFile(dir / "target", "target");
  e2e::fs::create_symlink(dir / "target", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const bool devices = ::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                       ::mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  struct Case {
    const char* name;
    const char* refusal;  // nullptr: written
  } cases[] = {
      {"new.zip", nullptr},
      {"old.zip", nullptr},
      {"fifo", "a FIFO"},
      {"null", "a character device"},
      {"full", "a character device"},
      {"folder", "a directory"},
      {"link", "a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const e2e::fs::path out = dir / c.name;
    if (!devices && (out.filename() == "null" || out.filename() == "full")) continue;  // no mknod here
    const auto type = e2e::fs::symlink_status(out).type();
    const size_t asked = fake.Requests().size();
    auto r = sync(fake, {fake.Link(), "--out", out.string()});
    if (c.refusal == nullptr) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(ReadFile(out), ReadFile(zip));
      continue;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("quorlin-tool sync: --out " + out.string() + " is " + c.refusal +
                                  ": give a regular file or a new name\n"))
        << r.err;
    EXPECT_EQ(e2e::fs::symlink_status(out).type(), type);
    EXPECT_FALSE(e2e::fs::exists(out.string() + ".new"));
    EXPECT_EQ(fake.Requests().size(), asked) << "refused before anything was fetched";
  }
  EXPECT_EQ(ReadFile(dir / "folder" / "inside"), "kept");
  EXPECT_EQ(ReadFile(dir / "target"), "target");
}

}  // namespace
}  // namespace quorlin::tool
