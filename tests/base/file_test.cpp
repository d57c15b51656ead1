#include "base/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace quorlin::file {
namespace {

TEST(File, ReplaceDurablyLeavesOnlyTheNewContent) {
  auto dir = std::filesystem::path(::testing::TempDir()) / "file_test";
  std::filesystem::create_directories(dir);
  std::string path = (dir / "x.json").string();
  ASSERT_TRUE(ReplaceDurably(path, "one", 0600));
  ASSERT_TRUE(ReplaceDurably(path, "two", 0600));
  EXPECT_EQ(*Read(path, 100), "two");
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
  auto missing = Read((dir / "nope").string(), 100);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Code(), ENOENT);
  // A file exactly at the limit is read; one byte more is refused.
  EXPECT_EQ(*Read(path, 3), "two");
  auto over = Read(path, 2);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Code(), EFBIG);
  EXPECT_EQ(over.error().Text(), "read " + path + ": larger than 2 bytes");
}

// Names that are no regular file, or a file far larger than the limit: each
// is refused at once, without waiting for a writer or reading it all.
TEST(File, ReadRefusesWhatIsNoFileOrTooLarge) {
  auto dir = std::filesystem::path(::testing::TempDir()) / "file_test_refused";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto at = [&dir](const char* name) { return (dir / name).string(); };
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", at("zero"));
  {
    // 64 GiB that take no room on the disk.
    int fd = ::open(at("sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{64} << 30), 0);
    ::close(fd);
  }
  std::filesystem::create_directory(at("folder"));

  struct Case {
    const char* name;
    std::string text;  // the error
    int code;
  };
  const std::vector<Case> cases = {
      {"fifo", "read " + at("fifo") + ": not a regular file (a named pipe)", 0},
      {"zero", "read " + at("zero") + ": not a regular file (a character device)", 0},
      {"sparse", "read " + at("sparse") + ": larger than 1 MiB", EFBIG},
      {"folder", "read " + at("folder") + ": Is a directory", EISDIR},
  };
  for (const Case& c : cases) {
    auto got = Read(at(c.name), size_t{1} << 20);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().Text(), c.text);
    EXPECT_EQ(got.error().Code(), c.code) << c.name;
  }
  // The same refusals when the caller reads into its own buffer.
  std::string buffer = "old";
  EXPECT_FALSE(ReadInto(at("sparse"), size_t{1} << 20, &buffer));
  EXPECT_FALSE(ReadInto(at("fifo"), size_t{1} << 20, &buffer));
}

// A file whose size says little of its content (as files under /proc say
// 0) is read as far as it goes, and no further than one byte past the limit.
TEST(File, ReadFollowsTheBytesNotTheClaimedSize) {
  const std::string claimsNothing = "/proc/self/status";
  auto whole = Read(claimsNothing, size_t{1} << 20);
  ASSERT_TRUE(whole) << whole.error().Text();
  EXPECT_NE(whole->find("Name:"), std::string::npos);
  auto cut = Read(claimsNothing, 10);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().Code(), EFBIG);
}

// A leftover at a scratch name (a named pipe that would block the open, a
// symlink that would send the data elsewhere, a stale file, an empty
// folder) is replaced; a folder with files in it is not ours to remove.
TEST(File, ScratchWritesReplaceWhateverStandsAtTheName) {
  auto dir = std::filesystem::path(::testing::TempDir()) / "file_test_scratch";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string target = (dir / "elsewhere").string();
  const std::string path = (dir / "x.json").string();
  const std::string scratch = path + ".new";
  std::vector<std::pair<const char*, std::function<void()>>> leftovers = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(scratch.c_str(), 0600), 0); }},
      {"symlink", [&] {
         ASSERT_TRUE(ReplaceDurably(target, "kept", 0600));
         std::filesystem::create_symlink(target, scratch);
       }},
      {"stale file", [&] { ASSERT_TRUE(WriteSynced(scratch, "stale and longer", 0600)); }},
      {"empty folder", [&] { std::filesystem::create_directory(scratch); }},
  };
  for (const auto& [what, make] : leftovers) {
    SCOPED_TRACE(what);
    make();
    ASSERT_TRUE(ReplaceDurably(path, what, 0600));
    EXPECT_EQ(*Read(path, 100), what);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(scratch)));
  }
  EXPECT_EQ(*Read(target, 100), "kept");

  std::filesystem::create_directories(scratch + "/inside");
  auto st = ReplaceDurably(path, "new", 0600);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "remove " + scratch + ": Directory not empty");
  EXPECT_EQ(*Read(path, 100), "empty folder");
  EXPECT_TRUE(std::filesystem::is_directory(scratch + "/inside"));
}

TEST(File, PathParts) {
  EXPECT_EQ(DirName("a/b/c"), "a/b");
  EXPECT_EQ(DirName("c"), ".");
  EXPECT_EQ(BaseName("a/b/c"), "c");
  EXPECT_EQ(BaseName("../x"), "x");
  EXPECT_EQ(Join("a/", "b"), "a/b");
}

}  // namespace
}  // namespace quorlin::file
